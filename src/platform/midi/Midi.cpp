#include "platform/midi/Midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/MidiLoader.h"
#include "platform/midi/MidiRender.h"
#include "platform/midi/MidiSoundFontFile.h"

namespace platform {

namespace {

using midi::Engine;
using midi::Live;
using midi::Mailbox;
using midi::Play;
using midi::SongFile;

// The audio thread's, under `lock` (held for a whole render).
struct Heard {
  std::mutex lock;
  std::unique_ptr<Live> live;
  std::vector<float> left, right;
  float volume = 1.0f;  // the level the last render ended at
};

// A song the game opened: its file and its latest play.
struct Song {
  std::shared_ptr<SongFile> file;
  std::shared_ptr<Play> play;
};

struct Synth {
  // The game's thread's.
  bool started = false;
  std::string soundFont = kGeneralMidiSoundFont;
  int renderer = -1;
  std::vector<Song> songs;
  std::function<void(const std::string&)> logSink;
  std::unique_ptr<midi::Loader> loader;
  // Read by every thread.
  std::atomic<int> soundFontState{Mailbox::kNotAsked};  // set by the audio thread
  std::atomic<double> tempo{1.0};
  std::atomic<float> volume{1.0f};
  Mailbox mailbox;  // also holds the lines for the log, under its lock
  std::vector<std::string> unreported;
  Heard heard;
};

Synth gSynth;

// A change of volume glides over this many frames, so that a step does not
// click.
constexpr int kVolumeGlideFrames = 64;

// Main thread: the lines the other threads left for the log.
void ReportUnreported() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(gSynth.mailbox.lock);
    lines.swap(gSynth.unreported);
  }
  if (gSynth.logSink)
    for (const std::string& line : lines) gSynth.logSink(line);
}

void Report(const std::string& line) {
  if (gSynth.logSink) gSynth.logSink(line);
}

// Audio thread: a song's synthesiser goes, and with it every sound it makes;
// the loader frees it. (A song only ever comes to the audio thread after
// the game's thread made the loader.)
void Retire(std::unique_ptr<Live> live) {
  if (live && gSynth.loader) gSynth.loader->Dispose(std::move(live));
}

// Audio thread, at the start of a render: what the loader, or the game's
// thread, has made ready. Whether the game's latest play is still made
// ready: the song it replaced then sounds on.
bool TakeMailbox() {
  std::vector<std::unique_ptr<Live>> ready;
  std::shared_ptr<Play> latest;
  {
    std::lock_guard lock(gSynth.mailbox.lock);
    Mailbox& m = gSynth.mailbox;
    if (m.soundFont) gSynth.soundFontState.store(*std::exchange(m.soundFont, std::nullopt));
    for (auto& [file, good] : m.checked) file->check.store(good ? SongFile::kGood : SongFile::kRefused);
    m.checked.clear();
    for (auto& play : m.failed) play->Advance(Play::kWaiting, Play::kEnded);
    m.failed.clear();
    for (std::string& line : m.lines) gSynth.unreported.push_back(std::move(line));
    m.lines.clear();
    ready.swap(m.ready);
    latest = m.latest;
  }
  for (auto& live : ready) {
    // Stopped, or replaced by a later play, while it was made ready.
    if (!live->play->Advance(Play::kWaiting, Play::kPlaying)) {
      Retire(std::move(live));
      continue;
    }
    Retire(std::exchange(gSynth.heard.live, std::move(live)));
  }
  return latest && latest->state.load() == Play::kWaiting;
}

// A song's first stop goes to the log; it may be played again and again.
void NoteStop(SongFile& file, const char* why) {
  if (std::exchange(file.stopTold, true)) return;
  std::lock_guard lock(gSynth.mailbox.lock);
  gSynth.unreported.push_back(std::string("MIDI song stopped: ") + why);
}

void Render(int32_t* mix, int frames) {
  Heard& heard = gSynth.heard;
  std::lock_guard lock(heard.lock);
  const bool nextWaiting = TakeMailbox();
  // A song stopped goes; one replaced by a play that is being made ready
  // sounds until that one is heard in its place.
  if (heard.live && heard.live->play->state.load() == Play::kStopped && !nextWaiting) Retire(std::move(heard.live));
  const float from = heard.volume;
  const float to = gSynth.volume.load();
  heard.volume = to;
  if (!heard.live) return;
  if (static_cast<int>(heard.left.size()) < frames) {
    heard.left.resize(frames);
    heard.right.resize(frames);
  }
  // Floats, not the 16-bit output: that one adds dither noise to silence.
  if (const char* why =
          midi::RenderBlocks(*heard.live, heard.left.data(), heard.right.data(), frames, gSynth.tempo.load())) {
    // Nothing of the render that stopped it is heard, nor anything after:
    // its synthesiser goes.
    heard.live->play->Advance(Play::kPlaying, Play::kEnded);
    NoteStop(*heard.live->file, why);
    Retire(std::move(heard.live));
    return;
  }
  constexpr float kScale = 32768.0f * 256.0f;
  for (int i = 0; i < frames; ++i) {
    const float volume =
        i < kVolumeGlideFrames ? from + (to - from) * static_cast<float>(i + 1) / kVolumeGlideFrames : to;
    const float left = heard.left[i] * volume;
    const float right = heard.right[i] * volume;
    mix[2 * static_cast<size_t>(i)] += static_cast<int32_t>(std::clamp(left, -1.0f, 1.0f) * kScale);
    mix[2 * static_cast<size_t>(i) + 1] += static_cast<int32_t>(std::clamp(right, -1.0f, 1.0f) * kScale);
  }
}

Song* Find(int song) {
  if (song < 0 || song >= static_cast<int>(gSynth.songs.size()) || !gSynth.songs[song].file) return nullptr;
  return &gSynth.songs[song];
}

void StopPlay(Song& s) {
  if (!s.play) return;
  s.play->state.store(Play::kStopped);
  s.play.reset();
}

}  // namespace

void SetMidiLogSink(std::function<void(const std::string&)> sink) { gSynth.logSink = std::move(sink); }

void SetMidiSoundFont(const std::string& path) { gSynth.soundFont = path; }

bool IsMidiSoundFontLoaded() { return gSynth.soundFontState.load() == Mailbox::kLoaded; }

bool StartMidi() {
  if (gSynth.started) return true;
  if (!IsAudioStarted()) return false;
  // Nothing is opened here: a FIFO or a device in the SoundFont's place
  // never holds up the game. The loader opens it, without waiting.
  if (const std::string fault = midi::SoundFontPathFault(gSynth.soundFont); !fault.empty()) {
    Report("SoundFont " + gSynth.soundFont + " not loaded: " + fault);
    return false;
  }
  gSynth.started = true;
  gSynth.renderer = AddAudioRenderer(Render, [] {
    if (gSynth.loader) gSynth.loader->Settle();
  });
  return true;
}

void EndMidi() {
  if (gSynth.renderer >= 0) RemoveAudioRenderer(gSynth.renderer);
  gSynth.renderer = -1;
  if (!gSynth.started) return;
  for (Song& s : gSynth.songs) StopPlay(s);
  gSynth.songs.clear();
  // The loader gives up a SoundFont load in hand and ends; then the
  // synthesisers go, before the one holding the SoundFont they borrowed.
  if (gSynth.loader) gSynth.loader->Stop();
  gSynth.heard.live.reset();
  {
    std::lock_guard lock(gSynth.mailbox.lock);
    Mailbox& m = gSynth.mailbox;
    m.ready.clear();
    m.failed.clear();
    m.checked.clear();
    m.spare.reset();
    m.latest.reset();
    m.soundFont.reset();
    for (std::string& line : m.lines) gSynth.unreported.push_back(std::move(line));
    m.lines.clear();
  }
  gSynth.loader.reset();
  ReportUnreported();
  gSynth.started = false;
  gSynth.soundFontState.store(Mailbox::kNotAsked);
  gSynth.volume.store(1.0f);
  gSynth.heard.volume = 1.0f;
}

int OpenMidiSong(const uint8_t* data, size_t size) {
  ReportUnreported();
  if (!gSynth.started || !data) return -1;
  if (size > kMaxMidiFileBytes) {
    Report("MIDI data refused: " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kMaxMidiFileBytes >> 20) + " MiB a song may have");
    return -1;
  }
  // The header at once; the tracks, which may be megabytes, on the loader.
  if (std::string fault = CheckMidiHeader(data, size); !fault.empty()) {
    Report("MIDI data refused: " + fault);
    return -1;
  }
  auto file = std::make_shared<SongFile>();
  file->bytes.assign(data, data + size);
  // The first song the game hands over starts the SoundFont's load: a game
  // without MIDI music never pays for it.
  if (!gSynth.loader) {
    gSynth.soundFontState.store(Mailbox::kLoading);
    gSynth.loader = std::make_unique<midi::Loader>(gSynth.soundFont, gSynth.heard.lock, gSynth.mailbox, midi::OnTurn);
  }
  gSynth.loader->Check(file);
  auto slot = std::find_if(gSynth.songs.begin(), gSynth.songs.end(), [](const Song& s) { return !s.file; });
  if (slot == gSynth.songs.end()) slot = gSynth.songs.insert(slot, Song{});
  slot->file = std::move(file);
  return static_cast<int>(slot - gSynth.songs.begin());
}

void CloseMidiSong(int song) {
  ReportUnreported();
  if (Song* s = Find(song)) {
    StopPlay(*s);
    s->file.reset();
  }
}

bool PlayMidiSong(int song, bool looping) { return PlayMidiSongFrom(song, looping, 0); }

bool PlayMidiSongFrom(int song, bool looping, int64_t startMs) {
  ReportUnreported();
  Song* s = Find(song);
  if (!s || s->file->check.load() == SongFile::kRefused || gSynth.soundFontState.load() == Mailbox::kFailed)
    return false;
  // One song sounds at a time: the one playing stops, and is heard until
  // this one is.
  for (Song& other : gSynth.songs) StopPlay(other);
  s->play = std::make_shared<Play>();
  const midi::PlayRequest request{s->play, s->file, looping, std::max<int64_t>(startMs, 0), gSynth.tempo.load()};
  std::unique_ptr<Engine> engine;
  {
    std::lock_guard lock(gSynth.mailbox.lock);
    gSynth.mailbox.latest = s->play;
    // From the start of a song already read, on the synthesiser made
    // ahead: ready here, heard from the next render on.
    if (request.startMs == 0 && s->file->check.load() == SongFile::kGood) engine = std::move(gSynth.mailbox.spare);
  }
  if (engine) {
    if (std::unique_ptr<Live> live = midi::StartLive(engine, request, 0, midi::OnTurn)) {
      {
        std::lock_guard lock(gSynth.mailbox.lock);
        gSynth.mailbox.ready.push_back(std::move(live));
      }
      gSynth.loader->SpareTaken();
      return true;
    }
    gSynth.loader->Dispose(std::move(engine));
  }
  gSynth.loader->Prepare(request);
  return true;
}

void StopMidiSong(int song) {
  ReportUnreported();
  if (Song* s = Find(song)) StopPlay(*s);
}

bool IsMidiSongPlaying(int song) {
  ReportUnreported();
  const Song* s = Find(song);
  if (!s || !s->play) return false;
  const int state = s->play->state.load();
  return state == Play::kWaiting || state == Play::kPlaying;
}

void SetMidiVolume(double level) {
  ReportUnreported();
  gSynth.volume.store(static_cast<float>(std::clamp(level, 0.0, 10.0)));
}

void SetMidiTempo(double multiplier) {
  ReportUnreported();
  gSynth.tempo.store(std::clamp(multiplier, 0.001, 1000.0));
}

}  // namespace platform
