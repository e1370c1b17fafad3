#include "platform/midi/Midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/MidiStartState.h"

namespace platform {

namespace {

// The synthesiser renders in blocks of this many frames; its players hand
// over their events once at the start of each block.
constexpr int kBlockFrames = 64;
constexpr int kChannels = 16;

// A synthesiser with its settings, and where its rendering stands.
struct Engine {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int phase = 0;  // frames of the current block already rendered
  // Voices sounding on each channel at the start of the block, with the
  // notes struck since: what a controller or a bend on the channel reaches.
  // Counted at the block's first event that needs them.
  std::array<int, kChannels> voices{};
  bool voicesCounted = false;
  // Frames rendered ahead when a song started on this synthesiser, before
  // it was heard; the next render gives them first.
  std::vector<float> aheadLeft, aheadRight;
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

struct Song {
  std::vector<uint8_t> data;
  Engine* engine = nullptr;          // the synthesiser its player plays on
  fluid_player_t* player = nullptr;  // made at each play
  bool looping = false;
  bool watched = false;   // playing when a render's watch tripped
  bool reported = false;  // its one log line is written
  int64_t events = 0;     // in one pass of the song
  // The guard against songs that ask more than the synthesiser can play
  // (see HandOver), counted per block of the song's own time.
  double budget = 0;
  int64_t handedInBlock = 0;
  int noteOnsInBlock = 0;
  int64_t blocks = 0;             // started since the play
  bool seeking = false;           // the player's seek: what it hands over is dropped
  const char* overrun = nullptr;  // why its player goes after this render
  Song() = default;
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;
  ~Song() {
    if (player) {
      fluid_player_stop(player);
      delete_fluid_player(player);
    }
  }
};

// The players a render's watch may stop, with their songs.
using WatchedPlayers = std::vector<std::pair<Song*, fluid_player_t*>>;

struct Synth {
  std::mutex lock;  // the synthesiser and its players against the audio thread
  // Started: the mixer runs and the SoundFont looks usable. The synthesiser
  // and the SoundFont (megabytes) load on the first play, not at start.
  bool started = false;
  bool loadFailed = false;
  std::string soundFont = kGeneralMidiSoundFont;
  std::unique_ptr<Engine> engine;
  int renderer = -1;
  std::vector<std::unique_ptr<Song>> songs;
  std::vector<float> left, right;
  WatchedPlayers watched;  // kept from render to render
  double tempo = 1.0;
  float volume = 1.0f;                              // the level asked for
  float heardVolume = 1.0f;                         // the level the last render ended at
  std::vector<std::string> unreported;              // lines the audio thread left for the log
  std::function<void(const std::string&)> logSink;  // main thread only
};

Synth gSynth;

// A change of volume glides over this many frames, as a change of the
// synthesiser's own gain would, so that a step does not click.
constexpr int kVolumeGlideFrames = 64;

// A player that fails to read its song, or whose song ends where it starts,
// starts it again at once, inside the same block and without end. Such a
// render is spotted by the synthesiser's own messages: any error, or a flood
// of them (each start of a song writes a few); no sane song writes this many
// in one render.
constexpr int kMessageFlood = 1000;

struct RenderWatch {
  WatchedPlayers players;
  int messages = 0;
  std::string firstError;
  bool tripped = false;

  // Runs inside the render. A player with no loops left stops at its next
  // start, which ends the block.
  void Note(int level, const char* message) {
    ++messages;
    const bool error = level <= FLUID_ERR;
    if (error && firstError.empty()) firstError = message;
    if (tripped || !(error || messages > kMessageFlood)) return;
    tripped = true;
    for (auto& [song, player] : players)
      if (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
        song->watched = true;
        fluid_player_set_loop(player, 0);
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

// With the lock held, or on a synthesiser not yet heard. The player goes
// with the stop: a stopped one still silences every channel on its next
// tick, cutting the notes of the song played next.
void DropPlayer(Song& s) {
  fluid_player_stop(s.player);
  delete_fluid_player(s.player);
  s.player = nullptr;
  fluid_synth_all_sounds_off(s.engine->synth, -1);
  s.engine = nullptr;
}

// A song the audio thread renders: a song starting on a synthesiser not yet
// heard is the main thread's until that one is.
bool Heard(const Song& s) { return s.player && s.engine == gSynth.engine.get(); }

// Notes the first stop of a song for the log.
void NoteStop(Song& s, const std::string& why) {
  if (s.reported) return;
  s.reported = true;
  gSynth.unreported.push_back("MIDI song stopped: " + why);
}

// After a render whose watch tripped: the players it caught have stopped and
// go, each song's first failure noted for the log; the others loop again.
// True when a player went.
bool StopCaughtPlayers(const RenderWatch& watch) {
  bool stopped = false;
  for (auto& [song, player] : watch.players) {
    if (!song->watched) continue;
    song->watched = false;
    if (song->player != player) continue;
    if (fluid_player_get_status(player) != FLUID_PLAYER_DONE) {
      if (song->looping) fluid_player_set_loop(player, -1);
      continue;
    }
    DropPlayer(*song);
    NoteStop(*song, watch.firstError.empty() ? std::string("its player kept starting it again") : watch.firstError);
    stopped = true;
  }
  return stopped;
}

// What a player's events may ask of the synthesiser, in units of about one
// voice reached (a tenth of a microsecond): a controller, a bend or a
// pressure costs two and one more for every voice sounding on its channel,
// a note-on the start of a voice, anything else two. A song starts with the
// burst and earns the rate with every block of its own time, up to the
// burst again; past it the song is stopped. Dense real songs stay far below:
// a band of sixteen channels holding chords (some fifteen voices each) and
// bending every one of them at every tick of 960 a beat at 300 bpm uses
// about 1.3 million units a second, and renders several times faster than
// real time. What the synthesiser does with the notes of one block is
// bounded apart: a song striking far more than it has voices at one instant
// costs it seconds. Both counts follow the song's events and the voices
// they make, not the machine's speed nor the size of the renders.
constexpr double kBudgetBurst = 1000000;
constexpr double kBudgetPerSecond = 4000000;
constexpr double kBudgetPerBlock = kBudgetPerSecond * kBlockFrames / kMixRate;
constexpr int kNoteOnUnits = 40;
constexpr int kNoteOnsPerBlock = 1024;  // four times the synthesiser's voices

// A song that ends where it starts is started again at once, and each start
// reads the whole file again: a block that hands over more than one pass of
// a song's events has caught such a player (a looping song's end and start
// in one block hand over at most one pass between them).
int64_t PassesLimit(const Song& s) { return s.events + 16; }

const char* const kAsksMore = "its events ask more of the synthesiser than it can play";
const char* const kStartsAgain = "its player kept starting it again";

// The voices each channel has at the start of the block.
void CountVoices(Engine& engine) {
  std::array<fluid_voice_t*, 512> playing{};
  fluid_synth_get_voicelist(engine.synth, playing.data(), static_cast<int>(playing.size()), -1);
  engine.voices.fill(0);
  engine.voicesCounted = true;
  for (fluid_voice_t* voice : playing) {
    if (!voice) break;
    ++engine.voices[static_cast<size_t>(fluid_voice_get_channel(voice) & (kChannels - 1))];
  }
}

// Past a limit the player hands over nothing more, starts its song no more,
// and goes after the render. While it seeks it hands over what comes before
// the start, which the state handed over at the play replaces.
int HandOver(void* data, fluid_midi_event_t* event) {
  Song& s = *static_cast<Song*>(data);
  if (s.overrun || s.seeking) return FLUID_OK;
  const int type = fluid_midi_event_get_type(event);
  const int channel = fluid_midi_event_get_channel(event) & (kChannels - 1);
  if (!s.engine->voicesCounted) CountVoices(*s.engine);
  std::array<int, kChannels>& voices = s.engine->voices;
  double units = 2;
  if (type == 0x90 && fluid_midi_event_get_velocity(event) > 0) {
    units = kNoteOnUnits;
    ++voices[static_cast<size_t>(channel)];
    if (++s.noteOnsInBlock > kNoteOnsPerBlock) s.overrun = kAsksMore;
  } else if (type == 0xA0 || type == 0xB0 || type == 0xD0 || type == 0xE0) {
    units += voices[static_cast<size_t>(channel)];
  }
  s.budget -= units;
  if (!s.overrun && s.budget < 0) s.overrun = kAsksMore;
  if (!s.overrun && ++s.handedInBlock > PassesLimit(s)) s.overrun = kStartsAgain;
  if (!s.overrun) return fluid_synth_handle_midi_event(s.engine->synth, event);
  fluid_player_set_loop(s.player, 0);
  return FLUID_OK;
}

// At the start of a block of a song's own time.
void StartBlock(Song& s) {
  s.handedInBlock = 0;
  s.noteOnsInBlock = 0;
  s.budget = std::min(s.budget + kBudgetPerBlock, kBudgetBurst);
  // Its player seeks in the first block.
  if (s.blocks++ >= 1) s.seeking = false;
}

// Renders `frames` into left and right a block at a time, whatever the size
// of the render: the synthesiser then sounds the same for every size, and
// the guard counts by blocks. `blockStart` runs as each block begins.
void RenderBlocks(Engine& engine, float* left, float* right, int frames, const std::function<void()>& blockStart) {
  int at = 0;
  while (at < frames) {
    if (engine.phase == 0) {
      engine.voicesCounted = false;
      blockStart();
    }
    const int n = std::min(kBlockFrames - engine.phase, frames - at);
    fluid_synth_write_float(engine.synth, n, left + at, 0, 1, right + at, 0, 1);
    engine.phase = (engine.phase + n) % kBlockFrames;
    at += n;
  }
}

// After a render: a player that overran goes, its song's first stop noted
// for the log. True when it went.
bool StopIfOverrun(Song& s) {
  if (!s.overrun) return false;
  DropPlayer(s);
  NoteStop(s, s.overrun);
  return true;
}

bool StopOverrunPlayers() {
  bool stopped = false;
  for (auto& s : gSynth.songs)
    if (s && Heard(*s)) stopped = StopIfOverrun(*s) || stopped;
  return stopped;
}

void Render(int32_t* mix, int frames) {
  std::lock_guard lock(gSynth.lock);
  if (!gSynth.engine) return;
  Engine& engine = *gSynth.engine;
  if (static_cast<int>(gSynth.left.size()) < frames) {
    gSynth.left.resize(frames);
    gSynth.right.resize(frames);
  }
  const int ahead = std::min(frames, static_cast<int>(engine.aheadLeft.size()));
  std::copy_n(engine.aheadLeft.begin(), ahead, gSynth.left.begin());
  std::copy_n(engine.aheadRight.begin(), ahead, gSynth.right.begin());
  engine.aheadLeft.erase(engine.aheadLeft.begin(), engine.aheadLeft.begin() + ahead);
  engine.aheadRight.erase(engine.aheadRight.begin(), engine.aheadRight.begin() + ahead);
  RenderWatch watch;
  watch.players.swap(gSynth.watched);
  watch.players.clear();
  for (auto& s : gSynth.songs)
    if (s && Heard(*s)) watch.players.emplace_back(s.get(), s->player);
  tRenderWatch = &watch;
  // Floats, not the 16-bit output: that one adds dither noise to silence.
  RenderBlocks(engine, gSynth.left.data() + ahead, gSynth.right.data() + ahead, frames - ahead, [] {
    for (auto& s : gSynth.songs)
      if (s && Heard(*s)) StartBlock(*s);
  });
  tRenderWatch = nullptr;
  bool stopped = StopOverrunPlayers();
  if (watch.tripped) stopped = StopCaughtPlayers(watch) || stopped;
  gSynth.watched.swap(watch.players);
  const float from = gSynth.heardVolume;
  const float to = gSynth.volume;
  gSynth.heardVolume = to;
  // What a stopped song made of this render is no music.
  if (stopped) return;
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

// A synthesiser without a SoundFont; null when it cannot be made.
std::unique_ptr<Engine> NewEngine() {
  auto engine = std::make_unique<Engine>();
  engine->settings = new_fluid_settings();
  if (!engine->settings) return nullptr;
  fluid_settings_setnum(engine->settings, "synth.sample-rate", kMixRate);
  // No effect tails: a stopped song is silent at once.
  fluid_settings_setint(engine->settings, "synth.reverb.active", 0);
  fluid_settings_setint(engine->settings, "synth.chorus.active", 0);
  fluid_settings_setstr(engine->settings, "player.timing-source", "sample");
  engine->synth = new_fluid_synth(engine->settings);
  if (!engine->synth) return nullptr;
  fluid_synth_set_gain(engine->synth, kMidiSynthGain);
  return engine;
}

// The synthesiser with the SoundFont, made once on the main thread. The
// load runs outside the lock so the audio thread is not held up by it; only
// the main thread ever sets gSynth.engine. A failed load is remembered: its
// songs cannot play.
bool LoadSynth() {
  if (gSynth.engine) return true;
  if (!gSynth.started || gSynth.loadFailed) return false;
  std::string error;
  tFirstError = &error;
  std::unique_ptr<Engine> engine = NewEngine();
  const bool loaded = engine && fluid_synth_sfload(engine->synth, gSynth.soundFont.c_str(), 1) != FLUID_FAILED;
  tFirstError = nullptr;
  if (!loaded) {
    gSynth.loadFailed = true;
    Report("SoundFont " + gSynth.soundFont + " not loaded" + (error.empty() ? "" : ": " + error));
    return false;
  }
  std::lock_guard lock(gSynth.lock);
  gSynth.engine = std::move(engine);
  return true;
}

// A synthesiser as fresh as the first, taking over the SoundFont (loaded
// once: megabytes) from the one playing: every player of that one goes.
// Null when none can be made; the one playing then stays.
std::unique_ptr<Engine> FreshEngine() {
  std::unique_ptr<Engine> fresh = NewEngine();
  if (!fresh) return nullptr;
  fluid_sfont_t* soundFont = nullptr;
  {
    std::lock_guard lock(gSynth.lock);
    for (auto& s : gSynth.songs)
      if (s && s->player) DropPlayer(*s);
    soundFont = fluid_synth_get_sfont(gSynth.engine->synth, 0);
    if (soundFont) fluid_synth_remove_sfont(gSynth.engine->synth, soundFont);
  }
  if (soundFont) fluid_synth_add_sfont(fresh->synth, soundFont);
  return fresh;
}

// The state a start from the middle of a song begins with.
void HandOverState(fluid_synth_t* synth, const std::vector<MidiMessage>& messages) {
  for (const MidiMessage& m : messages) {
    const int channel = m.status & 0x0F;
    switch (m.status >> 4) {
      case 0xA: fluid_synth_key_pressure(synth, channel, m.data1, m.data2); break;
      case 0xB: fluid_synth_cc(synth, channel, m.data1, m.data2); break;
      case 0xC: fluid_synth_program_change(synth, channel, m.data1); break;
      case 0xD: fluid_synth_channel_pressure(synth, channel, m.data1); break;
      case 0xE: fluid_synth_pitch_bend(synth, channel, m.data1 | m.data2 << 7); break;
      case 0xF:
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.sysex.data()), static_cast<int>(m.sysex.size()),
                          nullptr, nullptr, nullptr, 0);
        break;
      default: break;
    }
  }
}

// A player for `s` on `engine`, from `startTick`, playing; null when it
// cannot play.
fluid_player_t* StartPlayer(Song& s, Engine& engine, bool looping, int startTick) {
  fluid_player_t* player = new_fluid_player(engine.synth);
  if (!player) return nullptr;
  if (fluid_player_add_mem(player, s.data.data(), s.data.size()) != FLUID_OK) {
    delete_fluid_player(player);
    return nullptr;
  }
  s.engine = &engine;
  s.player = player;
  s.looping = looping;
  s.budget = kBudgetBurst;
  s.handedInBlock = 0;
  s.noteOnsInBlock = 0;
  s.blocks = 0;
  s.overrun = nullptr;
  s.watched = false;
  // The seek stops short of the start by one tick: everything of the start
  // tick comes as the song plays on, and what the seek hands over is dropped.
  s.seeking = startTick > 0;
  fluid_player_set_playback_callback(player, HandOver, &s);
  fluid_player_set_loop(player, looping ? -1 : 1);
  fluid_player_set_tempo(player, FLUID_PLAYER_TEMPO_INTERNAL, gSynth.tempo);
  if (startTick > 0) fluid_player_seek(player, startTick - 1);
  if (fluid_player_play(player) != FLUID_OK) {
    s.player = nullptr;
    delete_fluid_player(player);
    return nullptr;
  }
  return player;
}

}  // namespace

void SetMidiLogSink(std::function<void(const std::string&)> sink) { gSynth.logSink = std::move(sink); }

void SetMidiSoundFont(const std::string& path) { gSynth.soundFont = path; }

bool IsMidiSoundFontLoaded() { return gSynth.engine != nullptr; }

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
  std::unique_ptr<Engine> engine;
  {
    std::lock_guard lock(gSynth.lock);
    gSynth.songs.clear();
    engine = std::move(gSynth.engine);
    gSynth.started = false;
    gSynth.loadFailed = false;
    gSynth.volume = gSynth.heardVolume = 1.0f;
  }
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
  Song* s = Find(song);
  startTick = std::max(startTick, 0);
  // A start from the middle of the song hands the synthesiser the state
  // there instead of every event before it.
  const std::vector<MidiMessage> state =
      startTick > 0 ? MidiStateBefore(s->data.data(), s->data.size(), startTick) : std::vector<MidiMessage>{};
  bool othersPlaying = false;
  {
    std::lock_guard lock(gSynth.lock);
    othersPlaying = std::any_of(gSynth.songs.begin(), gSynth.songs.end(), [s](const auto& other) {
      return other && other.get() != s && other->player &&
             fluid_player_get_status(other->player) == FLUID_PLAYER_PLAYING;
    });
  }
  // Alone, a song starts on a fresh synthesiser: nothing a song before it
  // set (programs, banks, tunings, controllers, the voices' own state) is
  // heard, and a song sounds the same at every play. Beside another song
  // the synthesiser stays as that one has it.
  std::unique_ptr<Engine> fresh = othersPlaying ? nullptr : FreshEngine();
  if (!fresh) {
    std::lock_guard lock(gSynth.lock);
    if (s->player) DropPlayer(*s);
    HandOverState(gSynth.engine->synth, state);
    return StartPlayer(*s, *gSynth.engine, looping, startTick) != nullptr;
  }
  HandOverState(fresh->synth, state);
  fluid_player_t* player = nullptr;
  {
    // The audio thread reads the song's player and synthesiser; until the
    // fresh synthesiser is heard it leaves the song alone.
    std::lock_guard lock(gSynth.lock);
    player = StartPlayer(*s, *fresh, looping, startTick);
  }
  // Its first block, where the player reads the whole file and seeks,
  // renders here and not on the audio thread.
  RenderWatch watch;
  if (player) {
    watch.players.emplace_back(s, player);
    fresh->aheadLeft.assign(kBlockFrames, 0.0f);
    fresh->aheadRight.assign(kBlockFrames, 0.0f);
    tRenderWatch = &watch;
    RenderBlocks(*fresh, fresh->aheadLeft.data(), fresh->aheadRight.data(), kBlockFrames, [s] { StartBlock(*s); });
    tRenderWatch = nullptr;
  }
  std::unique_ptr<Engine> old;  // goes after the lock
  std::lock_guard lock(gSynth.lock);
  bool stopped = player && StopIfOverrun(*s);
  if (player && !stopped && watch.tripped) stopped = StopCaughtPlayers(watch);
  if (stopped) {
    fresh->aheadLeft.clear();
    fresh->aheadRight.clear();
  }
  old = std::exchange(gSynth.engine, std::move(fresh));
  return player != nullptr;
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
  if (!gSynth.engine) gSynth.heardVolume = gSynth.volume;
}

void SetMidiTempo(double multiplier) {
  ReportUnreported();
  std::lock_guard lock(gSynth.lock);
  gSynth.tempo = std::clamp(multiplier, 0.001, 1000.0);
  for (auto& s : gSynth.songs)
    if (s && s->player) fluid_player_set_tempo(s->player, FLUID_PLAYER_TEMPO_INTERNAL, gSynth.tempo);
}

}  // namespace platform
