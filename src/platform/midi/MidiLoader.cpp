#include "platform/midi/MidiLoader.h"

#include <fluidsynth.h>
#include <glib.h>

#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/midi/MidiStartState.h"

namespace platform::midi {

namespace {

// The first error the synthesiser reports on this thread while set: what
// explains a SoundFont that fails to load.
thread_local std::string* tFirstError = nullptr;

void OnSynthMessage(int level, const char* message, void*) {
  if (tFirstError && level <= FLUID_ERR && tFirstError->empty()) *tFirstError = message ? message : "";
}

// The library's reader of other instrument files (it tries one on a
// SoundFont it cannot read) complains through GLib, which would write to
// stderr.
void OnGlibMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  if (tFirstError && tFirstError->empty()) *tFirstError = message ? message : "";
}

}  // namespace

Engine::~Engine() {
  if (clock) delete_fluid_sequencer(clock);
  if (turn) delete_fluid_event(turn);
  if (synth && soundFont) fluid_synth_remove_sfont(synth, soundFont);
  if (synth) delete_fluid_synth(synth);
  if (settings) delete_fluid_settings(settings);
}

std::unique_ptr<Engine> NewEngine() {
  auto engine = std::make_unique<Engine>();
  engine->settings = new_fluid_settings();
  if (!engine->settings) return nullptr;
  fluid_settings_setnum(engine->settings, "synth.sample-rate", kMixRate);
  // No effect tails: a stopped song is silent at once.
  fluid_settings_setint(engine->settings, "synth.reverb.active", 0);
  fluid_settings_setint(engine->settings, "synth.chorus.active", 0);
  engine->synth = new_fluid_synth(engine->settings);
  if (!engine->synth) return nullptr;
  fluid_synth_set_gain(engine->synth, kMidiSynthGain);
  return engine;
}

Loader::Loader(std::string soundFont, std::mutex& renderLock, Mailbox& mailbox, TurnCall turn)
    : soundFontPath_(std::move(soundFont)), renderLock_(renderLock), turnCall_(turn), mailbox_(mailbox) {
  // The synthesiser's messages never reach stderr; the one that explains a
  // failure reaches the log through the operation that failed.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, OnSynthMessage, nullptr);
  thread_ = std::thread([this] { Run(); });
}

Loader::~Loader() {
  Stop();
  // Synthesisers still to free go before the one holding the SoundFont
  // they borrowed.
  for (Job& job : jobs_)
    if (auto* live = std::get_if<std::unique_ptr<Live>>(&job)) live->reset();
  jobs_.clear();
  // The SoundFont goes with the last synthesiser holding it.
  if (soundFont_) {
    std::unique_ptr<Engine> last = spare_ ? std::move(spare_) : NewEngine();
    if (last && (last->soundFont || fluid_synth_add_sfont(last->synth, soundFont_) != FLUID_FAILED))
      last->soundFont = nullptr;
  }
}

void Loader::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Loader::LoadSoundFont() {
  {
    std::lock_guard lock(lock_);
    jobs_.emplace_back(LoadJob{});
  }
  wake_.notify_all();
}

void Loader::Check(std::shared_ptr<SongFile> file) {
  {
    std::lock_guard lock(lock_);
    jobs_.emplace_back(std::move(file));
  }
  wake_.notify_all();
}

void Loader::Prepare(PlayRequest request) {
  {
    std::lock_guard lock(lock_);
    jobs_.emplace_back(std::move(request));
  }
  wake_.notify_all();
}

void Loader::Dispose(std::unique_ptr<Live> live) {
  {
    std::lock_guard lock(lock_);
    jobs_.emplace_back(std::move(live));
  }
  wake_.notify_all();
}

void Loader::Settle() {
  std::unique_lock lock(lock_);
  idle_.wait(lock, [this] { return quit_ || (jobs_.empty() && !busy_); });
}

void Loader::Run() {
  std::unique_lock lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    Do(job);
    // The next play's synthesiser, while nothing else waits.
    if (soundFont_ && !spare_) spare_ = SoundingEngine();
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

void Loader::Post(const auto& post) {
  std::lock_guard lock(mailbox_.lock);
  post(mailbox_);
}

void Loader::Do(Job& job) {
  if (std::holds_alternative<LoadJob>(job)) {
    Load();
  } else if (auto* file = std::get_if<std::shared_ptr<SongFile>>(&job)) {
    // The file is read whole now, ahead of its plays, so that one it cannot
    // be is refused once, with its fault in the log.
    auto sequence = std::make_shared<MidiSequence>();
    const std::string fault = ReadMidiSequence((*file)->bytes.data(), (*file)->bytes.size(), *sequence);
    if (fault.empty()) (*file)->sequence = std::move(sequence);
    Post([&](Mailbox& m) {
      m.checked.emplace_back(*file, fault.empty());
      if (!fault.empty()) m.lines.push_back("MIDI data refused: " + fault);
    });
  } else if (auto* request = std::get_if<PlayRequest>(&job)) {
    Ready(*request);
  } else if (auto* live = std::get_if<std::unique_ptr<Live>>(&job)) {
    Free(std::move(*live));
  }
}

// Loads the SoundFont once (megabytes: Debian's may be 148 MB); each play's
// synthesiser borrows it, and the one that loaded it is the first.
void Loader::Load() {
  if (soundFont_) return;
  std::string error;
  tFirstError = &error;
  constexpr auto kAll = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
  const guint glibHandler = g_log_set_handler(nullptr, kAll, OnGlibMessage, nullptr);
  std::unique_ptr<Engine> engine = NewEngine();
  const int id = engine ? fluid_synth_sfload(engine->synth, soundFontPath_.c_str(), 1) : FLUID_FAILED;
  g_log_remove_handler(nullptr, glibHandler);
  tFirstError = nullptr;
  soundFont_ = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(engine->synth, id);
  if (!soundFont_) {
    const std::string line = "SoundFont " + soundFontPath_ + " not loaded" + (error.empty() ? "" : ": " + error);
    Post([&](Mailbox& m) {
      m.soundFont = Mailbox::kFailed;
      m.lines.push_back(line);
    });
    return;
  }
  engine->soundFont = soundFont_;
  spare_ = std::move(engine);
  Post([](Mailbox& m) { m.soundFont = Mailbox::kLoaded; });
}

// A fresh synthesiser with the SoundFont lent to it; null when none can be
// made. Lending marks the SoundFont while the synthesiser heard now reads it.
std::unique_ptr<Engine> Loader::SoundingEngine() {
  std::unique_ptr<Engine> engine = NewEngine();
  if (!engine) return nullptr;
  std::lock_guard lock(renderLock_);
  if (fluid_synth_add_sfont(engine->synth, soundFont_) == FLUID_FAILED) return nullptr;
  engine->soundFont = soundFont_;
  return engine;
}

void Loader::Ready(PlayRequest& request) {
  const auto fail = [&] { Post([&](Mailbox& m) { m.failed.push_back(request.play); }); };
  // Stopped, or replaced by another, before its turn came.
  if (request.play->state.load() != Play::kWaiting) return fail();
  if (!soundFont_) return fail();
  const std::vector<uint8_t>& bytes = request.file->bytes;
  auto live = std::make_unique<Live>();
  live->play = request.play;
  live->file = request.file;
  live->sequence = request.file->sequence;
  if (!live->sequence) return fail();  // refused at its check
  const int startTick = MidiTickAtMs(*live->sequence, request.startMs);
  std::unique_ptr<Engine> engine = spare_ ? std::move(spare_) : SoundingEngine();
  if (!engine) return fail();
  // A start from the middle of the song hands the synthesiser the state
  // there instead of every event before it.
  if (startTick > 0) HandOverMidiState(engine->synth, MidiStateBefore(bytes.data(), bytes.size(), startTick));
  live->sequencer.emplace(*live->sequence, request.looping, startTick, request.tempo);
  live->tempo = request.tempo;
  live->guard.Start();
  // The song's first turn comes with the synthesiser's first block.
  engine->clock = new_fluid_sequencer2(0);
  engine->turn = new_fluid_event();
  if (!engine->clock || !engine->turn ||
      fluid_sequencer_register_fluidsynth(engine->clock, engine->synth) == FLUID_FAILED)
    return fail();
  const fluid_seq_id_t client = fluid_sequencer_register_client(engine->clock, "song", turnCall_, live.get());
  if (client == FLUID_FAILED) return fail();
  fluid_event_set_source(engine->turn, -1);
  fluid_event_set_dest(engine->turn, client);
  fluid_event_timer(engine->turn, nullptr);
  if (fluid_sequencer_send_at(engine->clock, engine->turn, 0, 1) == FLUID_FAILED) return fail();
  live->engine = std::move(engine);
  Post([&](Mailbox& m) { m.ready.push_back(std::move(live)); });
}

// A synthesiser that has been heard touches what the one heard now reads as
// it goes (the SoundFont's samples count their voices).
void Loader::Free(std::unique_ptr<Live> live) {
  if (!live) return;
  {
    std::lock_guard lock(renderLock_);
    live->engine.reset();
  }
  live.reset();
}

}  // namespace platform::midi
