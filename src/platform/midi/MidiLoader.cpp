#include "platform/midi/MidiLoader.h"

#include <fluidsynth.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/midi/MidiSoundFontFile.h"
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

// Ends what a synthesiser shares with the one heard now: its voices, which
// count their uses of the SoundFont's samples, and the SoundFont it
// borrowed. Some tens of microseconds; freeing the rest may take
// milliseconds and needs nothing shared.
void Silence(Engine& engine) {
  if (engine.clock) delete_fluid_sequencer(std::exchange(engine.clock, nullptr));
  if (engine.turn) delete_fluid_event(std::exchange(engine.turn, nullptr));
  if (!engine.synth) return;
  fluid_synth_all_sounds_off(engine.synth, -1);
  // A block lets the voices turned off finish.
  std::array<float, kMidiBlockFrames> left{}, right{};
  fluid_synth_write_float(engine.synth, kMidiBlockFrames, left.data(), 0, 1, right.data(), 0, 1);
  if (engine.soundFont) fluid_synth_remove_sfont(engine.synth, std::exchange(engine.soundFont, nullptr));
}

// The game's and the audio thread come first: on a machine of one or two
// cores the loader's work takes the time they leave, not a frame's.
void GiveWay() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); }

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

std::unique_ptr<Live> StartLive(std::unique_ptr<Engine>& engine, const PlayRequest& request, int startTick,
                                TurnCall turn) {
  if (!request.file->sequence) return nullptr;
  auto live = std::make_unique<Live>();
  live->play = request.play;
  live->file = request.file;
  live->sequence = request.file->sequence;
  live->sequencer.emplace(*live->sequence, request.looping, startTick, request.tempo);
  live->tempo = live->tempoAsked = request.tempo;
  live->guard.Start();
  // The song's first turn comes with the synthesiser's first block.
  engine->clock = new_fluid_sequencer2(0);
  engine->turn = new_fluid_event();
  if (!engine->clock || !engine->turn ||
      fluid_sequencer_register_fluidsynth(engine->clock, engine->synth) == FLUID_FAILED)
    return nullptr;
  const fluid_seq_id_t client = fluid_sequencer_register_client(engine->clock, "song", turn, live.get());
  if (client == FLUID_FAILED) return nullptr;
  fluid_event_set_source(engine->turn, -1);
  fluid_event_set_dest(engine->turn, client);
  fluid_event_timer(engine->turn, nullptr);
  if (fluid_sequencer_send_at(engine->clock, engine->turn, 0, 1) == FLUID_FAILED) return nullptr;
  live->engine = std::move(engine);
  return live;
}

Loader::Loader(std::string soundFont, std::mutex& renderLock, Mailbox& mailbox, TurnCall turn)
    : soundFontPath_(std::move(soundFont)), renderLock_(renderLock), turnCall_(turn), mailbox_(mailbox) {
  // The synthesiser's messages never reach stderr; the one that explains a
  // failure reaches the log through the operation that failed.
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, OnSynthMessage, nullptr);
  thread_ = std::thread([this] { Run(); });
  loadThread_ = std::thread([this] { LoadSoundFont(); });
}

Loader::~Loader() {
  Stop();
  // Synthesisers still to free go before the one holding the SoundFont
  // they borrowed.
  for (Job& job : jobs_) {
    if (auto* live = std::get_if<std::unique_ptr<Live>>(&job)) live->reset();
    if (auto* engine = std::get_if<std::unique_ptr<Engine>>(&job)) engine->reset();
  }
  jobs_.clear();
  // A load that ended unseen goes with its synthesiser, which holds it.
  if (loadedEngine_) loadedEngine_->soundFont = nullptr;
  loadedEngine_.reset();
  // The SoundFont goes with the last synthesiser holding it.
  if (soundFont_) {
    std::unique_ptr<Engine> last = NewEngine();
    if (last && fluid_synth_add_sfont(last->synth, soundFont_) != FLUID_FAILED) last->soundFont = nullptr;
  }
}

void Loader::Stop() {
  abandon_ = true;
  {
    std::lock_guard lock(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  settled_.notify_all();
  if (loadThread_.joinable()) loadThread_.join();
  if (thread_.joinable()) thread_.join();
}

void Loader::Add(Job job) {
  {
    std::lock_guard lock(lock_);
    if (!std::holds_alternative<std::unique_ptr<Live>>(job) && !std::holds_alternative<std::unique_ptr<Engine>>(job))
      ++unsettled_;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void Loader::Check(std::shared_ptr<SongFile> file) { Add(std::move(file)); }

void Loader::Prepare(PlayRequest request) { Add(std::move(request)); }

void Loader::Dispose(std::unique_ptr<Live> live) {
  if (live) Add(std::move(live));
}

void Loader::Dispose(std::unique_ptr<Engine> engine) {
  if (engine) Add(std::move(engine));
}

void Loader::SpareTaken() {
  {
    std::lock_guard lock(lock_);
    spareWanted_ = true;
    spareMade_ = false;
  }
  wake_.notify_all();
}

void Loader::Settle() {
  std::unique_lock lock(lock_);
  settled_.wait(lock, [this] { return quit_ || (unsettled_ == 0 && spareMade_); });
}

void Loader::Post(const auto& post) {
  std::lock_guard lock(mailbox_.lock);
  post(mailbox_);
}

// The SoundFont's thread: loads it once (megabytes: Debian's may be
// 148 MB) into a synthesiser of its own, which becomes the first play's.
void Loader::LoadSoundFont() {
  GiveWay();
  std::string error;
  tFirstError = &error;
  constexpr auto kAll = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
  const guint glibHandler = g_log_set_handler(nullptr, kAll, OnGlibMessage, nullptr);
  std::unique_ptr<Engine> engine = NewEngine();
  const int id =
      engine ? LoadSoundFontFile(engine->synth, engine->settings, soundFontPath_, abandon_, error) : FLUID_FAILED;
  g_log_remove_handler(nullptr, glibHandler);
  tFirstError = nullptr;
  if (id != FLUID_FAILED) engine->soundFont = fluid_synth_get_sfont_by_id(engine->synth, id);
  const bool loaded = engine && engine->soundFont;
  // A load given up says nothing.
  if (!loaded && !abandon_) {
    const std::string line = "SoundFont " + soundFontPath_ + " not loaded" + (error.empty() ? "" : ": " + error);
    Post([&](Mailbox& m) {
      m.soundFont = Mailbox::kFailed;
      m.lines.push_back(line);
    });
  }
  {
    std::lock_guard lock(lock_);
    if (loaded) loadedEngine_ = std::move(engine);
    loadEnded_ = true;
  }
  wake_.notify_all();
}

void Loader::Run() {
  GiveWay();
  std::unique_lock lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty() || (loadEnded_ && !loadOver_) || spareWanted_; });
    if (quit_) break;
    if (loadEnded_ && !loadOver_) {
      std::unique_ptr<Engine> engine = std::move(loadedEngine_);
      lock.unlock();
      Loaded(std::move(engine));
      lock.lock();
    } else if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      const bool asked = std::holds_alternative<std::shared_ptr<SongFile>>(job) ||
                         (std::holds_alternative<PlayRequest>(job) && loadOver_);
      lock.unlock();
      Do(job);
      lock.lock();
      if (asked) --unsettled_;
    }
    spareWanted_ = false;
    // The next play's synthesiser, while nothing else waits.
    if (jobs_.empty() && soundFont_) {
      lock.unlock();
      MakeSpare();
      lock.lock();
      spareMade_ = true;
    }
    if (unsettled_ == 0) settled_.notify_all();
  }
}

void Loader::Do(Job& job) {
  if (auto* file = std::get_if<std::shared_ptr<SongFile>>(&job)) {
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
    // Asked for before the SoundFont is loaded: made ready once it is.
    if (!loadOver_) return parked_.push_back(std::move(*request));
    Ready(*request);
  } else if (auto* live = std::get_if<std::unique_ptr<Live>>(&job)) {
    Free(std::move((*live)->engine));
    live->reset();
  } else if (auto* engine = std::get_if<std::unique_ptr<Engine>>(&job)) {
    Free(std::move(*engine));
  }
}

// The load has ended: the plays asked for meanwhile are made ready, or
// fail without a SoundFont.
void Loader::Loaded(std::unique_ptr<Engine> engine) {
  loadOver_ = true;
  if (engine) {
    soundFont_ = engine->soundFont;
    Post([&](Mailbox& m) {
      m.soundFont = Mailbox::kLoaded;
      m.spare = std::move(engine);
    });
  }
  std::vector<PlayRequest> parked;
  parked.swap(parked_);
  for (PlayRequest& request : parked) {
    Ready(request);
    std::lock_guard lock(lock_);
    --unsettled_;
  }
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

void Loader::MakeSpare() {
  {
    std::lock_guard lock(mailbox_.lock);
    if (mailbox_.spare) return;
  }
  std::unique_ptr<Engine> engine = SoundingEngine();
  Post([&](Mailbox& m) {
    if (!m.spare) m.spare = std::move(engine);
  });
  Free(std::move(engine));  // one came meanwhile
}

void Loader::Ready(PlayRequest& request) {
  const auto fail = [&] { Post([&](Mailbox& m) { m.failed.push_back(request.play); }); };
  // Stopped, or replaced by another, before its turn came.
  if (request.play->state.load() != Play::kWaiting) return fail();
  const std::shared_ptr<const MidiSequence> sequence = request.file->sequence;
  if (!soundFont_ || !sequence) return fail();  // no SoundFont, or refused at its check
  const int startTick = MidiTickAtMs(*sequence, request.startMs);
  std::unique_ptr<Engine> engine;
  {
    std::lock_guard lock(mailbox_.lock);
    engine = std::move(mailbox_.spare);
  }
  if (engine) {
    std::lock_guard lock(lock_);
    spareMade_ = false;
  } else {
    engine = SoundingEngine();
  }
  if (!engine) return fail();
  // A start from the middle of the song hands the synthesiser the state
  // there instead of every event before it (one at or past its end has
  // nothing left to play, or starts again from a reset).
  const std::vector<uint8_t>& bytes = request.file->bytes;
  if (startTick > 0 && static_cast<uint32_t>(startTick) < sequence->endTick)
    HandOverMidiState(engine->synth, MidiStateBefore(bytes.data(), bytes.size(), startTick));
  std::unique_ptr<Live> live = StartLive(engine, request, startTick, turnCall_);
  if (!live) {
    Free(std::move(engine));
    return fail();
  }
  Post([&](Mailbox& m) { m.ready.push_back(std::move(live)); });
}

// Only the silencing, bounded and short, holds the render lock.
void Loader::Free(std::unique_ptr<Engine> engine) {
  if (!engine) return;
  {
    std::lock_guard lock(renderLock_);
    Silence(*engine);
  }
  engine.reset();
}

}  // namespace platform::midi
