#include "platform/midi/Midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/midi/MidiFile.h"

namespace platform {

namespace {

struct Song {
  std::vector<uint8_t> data;
  fluid_player_t* player = nullptr;  // made on the song's first play
  bool looping = false;
  bool watched = false;           // playing when a render's watch tripped
  bool reported = false;          // its one log line is written
  int64_t events = 0;             // in one pass of the song
  double budget = 0;              // of the work its events may still ask for (see HandOver)
  int64_t handedInRender = 0;     // events the player handed over in this render
  const char* overrun = nullptr;  // why its player goes after this render
  ~Song() {
    if (player) {
      fluid_player_stop(player);
      delete_fluid_player(player);
    }
  }
};

struct Synth {
  std::mutex lock;  // the synthesiser and its players against the audio thread
  // Started: the mixer runs and the SoundFont looks usable. The synthesiser
  // and the SoundFont (megabytes) load on the first play, not at start.
  bool started = false;
  bool loadFailed = false;
  std::string soundFont = kGeneralMidiSoundFont;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int renderer = -1;
  std::vector<std::unique_ptr<Song>> songs;
  std::vector<float> left, right;
  double tempo = 1.0;
  float volume = 1.0f;                              // the level asked for
  float heardVolume = 1.0f;                         // the level the last render ended at
  std::vector<std::string> unreported;              // lines the audio thread left for the log
  std::function<void(const std::string&)> logSink;  // main thread only
};

Synth gSynth;

// The synthesiser's gain, kept whatever the volume. Its own default, 0.2,
// leaves MIDI music some 20 dB under wave music. At 0.55 a piano chord at
// velocity 100 peaks near -17 dBFS with Debian's General MIDI SoundFonts,
// and eight instruments playing chords at once stay under full scale. The
// volume is not a gain of the synthesiser: at a gain of 0 it ends the voices
// that start, and they stay unheard when the gain rises.
constexpr float kSynthGain = 0.55f;

// A change of volume glides over this many frames, as a change of the
// synthesiser's own gain would, so that a step does not click.
constexpr int kVolumeGlideFrames = 64;

// A player that fails to read its song, or whose song ends where it starts,
// starts it again at once, inside the same render and without end. Such a
// render is spotted by the synthesiser's own messages: any error, or a flood
// of them (each start of a song writes a few); no sane song writes this many
// in one render.
constexpr int kMessageFlood = 1000;

struct RenderWatch {
  int messages = 0;
  std::string firstError;
  bool tripped = false;

  // Runs inside the render, which holds the lock. A player with no loops
  // left stops at its next start, which ends the render.
  void Note(int level, const char* message) {
    ++messages;
    const bool error = level <= FLUID_ERR;
    if (error && firstError.empty()) firstError = message;
    if (tripped || !(error || messages > kMessageFlood)) return;
    tripped = true;
    for (auto& s : gSynth.songs)
      if (s && s->player && fluid_player_get_status(s->player) == FLUID_PLAYER_PLAYING) {
        s->watched = true;
        fluid_player_set_loop(s->player, 0);
      }
  }
};

// Where this thread's synthesiser messages go: the watch of the render it
// runs, or the first error of an operation on the main thread.
thread_local RenderWatch* tRenderWatch = nullptr;
thread_local std::string* tFirstError = nullptr;

// The synthesiser's messages never reach stderr; the one that explains a
// failure reaches the log through the operation that failed.
void OnSynthMessage(int level, const char* message, void*) {
  if (!message) message = "";
  if (tRenderWatch) {
    tRenderWatch->Note(level, message);
  } else if (tFirstError && level <= FLUID_ERR && tFirstError->empty()) {
    *tFirstError = message;
  }
}

void TakeOverSynthMessages() {
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, OnSynthMessage, nullptr);
}

// Main thread, without the lock.
void Report(const std::string& line) {
  if (gSynth.logSink) gSynth.logSink(line);
}

void ReportUnreported() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(gSynth.lock);
    lines.swap(gSynth.unreported);
  }
  for (const std::string& line : lines) Report(line);
}

// With the lock held. The player goes with the stop: a stopped one still
// silences every channel on its next tick, cutting the notes of the song
// played next.
void DropPlayer(Song& s) {
  fluid_player_stop(s.player);
  delete_fluid_player(s.player);
  s.player = nullptr;
  fluid_synth_all_sounds_off(gSynth.synth, -1);
}

// After a render whose watch tripped: the players it caught have stopped and
// go, each song's first failure noted for the log; the others loop again.
void StopCaughtPlayers(const RenderWatch& watch) {
  for (auto& s : gSynth.songs) {
    if (!s || !s->watched) continue;
    s->watched = false;
    if (!s->player) continue;
    if (fluid_player_get_status(s->player) != FLUID_PLAYER_DONE) {
      if (s->looping) fluid_player_set_loop(s->player, -1);
      continue;
    }
    DropPlayer(*s);
    if (s->reported) continue;
    s->reported = true;
    gSynth.unreported.push_back("MIDI song stopped: " + (watch.firstError.empty()
                                                             ? std::string("its player kept starting it again")
                                                             : watch.firstError));
  }
}

// What a player's events may ask of the synthesiser. An event costs one unit
// and one more for every voice sounding: a note may have to take a voice from
// the others, and a controller reaches every voice of its channel. A player
// starts with the burst and earns the rate back with every frame rendered,
// up to the burst again. Real songs stay far below: a start from the middle
// of a song hands over the controllers before it while no voice sounds, and
// a dense song of sixteen busy channels uses about 600,000 units a second.
// A flood of notes or controllers at one instant, or a song of microseconds
// that loops on and on, would cost the synthesiser seconds for every second
// of sound.
constexpr double kEventBudgetBurst = 1000000;
constexpr double kEventBudgetPerSecond = 2000000;

// A song that ends where it starts is started again at once, and each start
// reads the whole file again: a render that hands over more than two passes
// of a song's events has caught such a player (no song is that short).
int64_t PassesLimit(const Song& s) { return 2 * s.events + 16; }

// Past the budget or the passes, the player hands over nothing more, starts
// its song no more, and goes after the render.
int HandOver(void* data, fluid_midi_event_t* event) {
  Song& s = *static_cast<Song*>(data);
  if (s.overrun) return FLUID_OK;
  s.budget -= 1.0 + fluid_synth_get_active_voice_count(gSynth.synth);
  if (s.budget >= 0 && ++s.handedInRender <= PassesLimit(s)) return fluid_synth_handle_midi_event(gSynth.synth, event);
  s.overrun =
      s.budget < 0 ? "its events ask more of the synthesiser than it can play" : "its player kept starting it again";
  fluid_player_set_loop(s.player, 0);
  return FLUID_OK;
}

// After a render: the players that overran go, each song's first stop noted
// for the log; the others earn back what the render's frames did.
void StopOverrunPlayers(int frames) {
  for (auto& s : gSynth.songs) {
    if (!s || !s->player) continue;
    s->handedInRender = 0;
    if (!s->overrun) {
      s->budget = std::min(s->budget + frames * kEventBudgetPerSecond / kMixRate, kEventBudgetBurst);
      continue;
    }
    DropPlayer(*s);
    if (s->reported) continue;
    s->reported = true;
    gSynth.unreported.push_back(std::string("MIDI song stopped: ") + s->overrun);
  }
}

void Render(int32_t* mix, int frames) {
  std::lock_guard lock(gSynth.lock);
  if (!gSynth.synth) return;
  if (static_cast<int>(gSynth.left.size()) < frames) {
    gSynth.left.resize(frames);
    gSynth.right.resize(frames);
  }
  RenderWatch watch;
  tRenderWatch = &watch;
  // Floats, not the 16-bit output: that one adds dither noise to silence.
  fluid_synth_write_float(gSynth.synth, frames, gSynth.left.data(), 0, 1, gSynth.right.data(), 0, 1);
  tRenderWatch = nullptr;
  StopOverrunPlayers(frames);
  if (watch.tripped) StopCaughtPlayers(watch);
  const float from = gSynth.heardVolume;
  const float to = gSynth.volume;
  gSynth.heardVolume = to;
  constexpr float kScale = 32768.0f * 256.0f;
  for (int i = 0; i < frames; ++i) {
    const float volume =
        i < kVolumeGlideFrames ? from + (to - from) * static_cast<float>(i + 1) / kVolumeGlideFrames : to;
    const float left = gSynth.left[i] * volume;
    const float right = gSynth.right[i] * volume;
    mix[2 * static_cast<size_t>(i)] += static_cast<int32_t>(std::clamp(left, -1.0f, 1.0f) * kScale);
    mix[2 * static_cast<size_t>(i) + 1] += static_cast<int32_t>(std::clamp(right, -1.0f, 1.0f) * kScale);
  }
}

Song* Find(int song) {
  if (song < 0 || song >= static_cast<int>(gSynth.songs.size())) return nullptr;
  return gSynth.songs[song].get();
}

// A readable file with a SoundFont's RIFF header: what start checks instead
// of loading it.
bool LooksLikeSoundFont(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  char header[12];
  return std::fread(header, 1, sizeof header, file.get()) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
         std::memcmp(header + 8, "sfbk", 4) == 0;
}

// The synthesiser with the SoundFont, made once on the main thread. The
// load runs outside the lock so the audio thread is not held up by it; only
// the main thread ever sets gSynth.synth. A failed load is remembered: its
// songs cannot play.
bool LoadSynth() {
  if (gSynth.synth) return true;
  if (!gSynth.started || gSynth.loadFailed) return false;
  std::string error;
  tFirstError = &error;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = nullptr;
  if (settings) {
    fluid_settings_setnum(settings, "synth.sample-rate", kMixRate);
    // No effect tails: a stopped song is silent at once.
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    synth = new_fluid_synth(settings);
  }
  const bool loaded = synth && fluid_synth_sfload(synth, gSynth.soundFont.c_str(), 1) != FLUID_FAILED;
  tFirstError = nullptr;
  if (!loaded) {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    gSynth.loadFailed = true;
    Report("SoundFont " + gSynth.soundFont + " not loaded" + (error.empty() ? "" : ": " + error));
    return false;
  }
  fluid_synth_set_gain(synth, kSynthGain);
  std::lock_guard lock(gSynth.lock);
  gSynth.settings = settings;
  gSynth.synth = synth;
  return true;
}

// Every channel's controllers as the reset-all-controllers message leaves
// them, with volume and pan, which that message keeps, at their defaults.
void ResetControllers() {
  constexpr int kVolume = 7, kPan = 10, kResetAllControllers = 121;
  for (int channel = 0; channel < fluid_synth_count_midi_channels(gSynth.synth); ++channel) {
    fluid_synth_cc(gSynth.synth, channel, kResetAllControllers, 0);
    fluid_synth_cc(gSynth.synth, channel, kVolume, 100);
    fluid_synth_cc(gSynth.synth, channel, kPan, 64);
  }
}

}  // namespace

void SetMidiLogSink(std::function<void(const std::string&)> sink) { gSynth.logSink = std::move(sink); }

void SetMidiSoundFont(const std::string& path) { gSynth.soundFont = path; }

bool IsMidiSoundFontLoaded() { return gSynth.synth != nullptr; }

bool StartMidi() {
  if (gSynth.started) return true;
  if (!IsAudioStarted() || !LooksLikeSoundFont(gSynth.soundFont)) return false;
  TakeOverSynthMessages();
  gSynth.started = true;
  gSynth.loadFailed = false;
  gSynth.renderer = AddAudioRenderer(Render);
  return true;
}

void EndMidi() {
  if (gSynth.renderer >= 0) RemoveAudioRenderer(gSynth.renderer);
  gSynth.renderer = -1;
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  gSynth.songs.clear();
  if (gSynth.synth) delete_fluid_synth(gSynth.synth);
  if (gSynth.settings) delete_fluid_settings(gSynth.settings);
  gSynth.synth = nullptr;
  gSynth.settings = nullptr;
  gSynth.started = false;
  gSynth.loadFailed = false;
  gSynth.volume = gSynth.heardVolume = 1.0f;
}

int OpenMidiSong(const uint8_t* data, size_t size) {
  ReportUnreported();
  if (!gSynth.started || !data) return -1;
  // The player gets only what it reads whole: it retries a file it fails to
  // read for ever.
  int64_t events = 0;
  const MidiFileReading reading = ReadMidiFile(data, size, [&events](const MidiFileEvent&) { ++events; });
  if (!reading.fault.empty()) {
    Report("MIDI data refused: " + reading.fault);
    return -1;
  }
  auto song = std::make_unique<Song>();
  song->events = events;
  song->data.assign(data, data + size);
  std::lock_guard lock(gSynth.lock);
  for (size_t i = 0; i < gSynth.songs.size(); ++i)
    if (!gSynth.songs[i]) {
      gSynth.songs[i] = std::move(song);
      return static_cast<int>(i);
    }
  gSynth.songs.push_back(std::move(song));
  return static_cast<int>(gSynth.songs.size() - 1);
}

void CloseMidiSong(int song) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  if (Find(song)) gSynth.songs[song].reset();
}

bool PlayMidiSong(int song, bool looping) { return PlayMidiSongFrom(song, looping, 0); }

bool PlayMidiSongFrom(int song, bool looping, int startTick) {
  ReportUnreported();
  if (!Find(song) || !LoadSynth()) return false;
  std::lock_guard lock(gSynth.lock);
  Song* s = Find(song);
  if (!s->player) {
    s->player = new_fluid_player(gSynth.synth);
    if (!s->player || fluid_player_add_mem(s->player, s->data.data(), s->data.size()) != FLUID_OK) return false;
    fluid_player_set_playback_callback(s->player, HandOver, s);
  }
  // A song starts with the controllers reset, as on a device given a reset:
  // what a stopped song left there (expression or volume at 0, a bent pitch,
  // a held pedal) would otherwise change or silence it. Only when no other
  // song sounds, which it would change too. Not a whole reset of the
  // synthesiser: that leaves it in a state where a song sounds other than
  // at its first play, and costs twice the time to render.
  const bool othersPlaying = std::any_of(gSynth.songs.begin(), gSynth.songs.end(), [s](const auto& other) {
    return other && other.get() != s && other->player && fluid_player_get_status(other->player) == FLUID_PLAYER_PLAYING;
  });
  if (!othersPlaying) ResetControllers();
  s->budget = kEventBudgetBurst;
  s->handedInRender = 0;
  s->overrun = nullptr;
  s->looping = looping;
  fluid_player_set_loop(s->player, looping ? -1 : 1);
  fluid_player_set_tempo(s->player, FLUID_PLAYER_TEMPO_INTERNAL, gSynth.tempo);
  fluid_player_seek(s->player, std::max(startTick, 0));
  return fluid_player_play(s->player) == FLUID_OK;
}

void StopMidiSong(int song) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  Song* s = Find(song);
  if (s && s->player) DropPlayer(*s);
}

bool IsMidiSongPlaying(int song) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  Song* s = Find(song);
  return s && s->player && fluid_player_get_status(s->player) == FLUID_PLAYER_PLAYING;
}

void SetMidiVolume(double level) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  gSynth.volume = static_cast<float>(std::clamp(level, 0.0, 10.0));
  // Before the synthesiser exists nothing sounds to glide from.
  if (!gSynth.synth) gSynth.heardVolume = gSynth.volume;
}

void SetMidiTempo(double multiplier) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  gSynth.tempo = std::clamp(multiplier, 0.001, 1000.0);
  for (auto& s : gSynth.songs)
    if (s && s->player) fluid_player_set_tempo(s->player, FLUID_PLAYER_TEMPO_INTERNAL, gSynth.tempo);
}

}  // namespace platform
