#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/midi/MidiGuard.h"
#include "platform/midi/MidiSequence.h"

namespace platform::midi {

// What the MIDI music does, across three threads: the game's thread asks
// (Midi.cpp's calls, which never wait), the loader's thread does every
// piece of work that may take long (the SoundFont, reading a song, making
// a synthesiser, freeing one), and the audio thread renders what is ready.

// A synthesiser with its settings, and where its rendering stands. Each
// play of a song gets one as fresh as the first, with the SoundFont the
// loader loaded once lent to it.
struct Engine {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_sfont_t* soundFont = nullptr;  // lent; given back before the synthesiser goes
  // The synthesiser's sample clock calls the song's turn as it begins each
  // block, where the library's own player takes its turns.
  fluid_sequencer_t* clock = nullptr;
  fluid_event_t* turn = nullptr;
  int phase = 0;        // frames of the current block already rendered
  uint64_t blocks = 0;  // blocks begun
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();
};

// A song's file as the game handed it over.
struct SongFile {
  enum Check { kUnchecked, kGood, kRefused };
  std::vector<uint8_t> bytes;
  // Read once, on the loader, as the file is checked; null when refused.
  std::shared_ptr<const MidiSequence> sequence;
  std::atomic<int> check{kUnchecked};  // set by the audio thread
  bool stopTold = false;               // its first stop is in the log: the audio thread's
};

// One play of a song; the game's thread sees its state.
struct Play {
  enum State { kWaiting, kPlaying, kEnded, kStopped };
  std::atomic<int> state{kWaiting};
  // Moves on only from the state it is in now, so the game's stop and the
  // audio thread's end never undo each other.
  bool Advance(State from, State to) {
    int expected = from;
    return state.compare_exchange_strong(expected, to);
  }
};

// A play ready to be heard, and then being heard: the audio thread's.
struct Live {
  std::shared_ptr<Play> play;
  std::shared_ptr<SongFile> file;
  std::shared_ptr<const MidiSequence> sequence;
  std::optional<MidiSequencer> sequencer;
  MidiGuard guard;
  double tempo = 1.0;          // the sequencer's
  double tempoAsked = 1.0;     // the game's, as the render found it
  bool over = false;           // the song has ended; the synthesiser sounds on
  const char* stop = nullptr;  // why its turn stopped it
  std::unique_ptr<Engine> engine;
};

// What the loader hands the audio thread, which takes it at its next
// render: the game's thread sees the outcome only then, so that on the
// headless backend (whose mix first settles the loader) every answer is the
// same however fast the loader is.
struct Mailbox {
  std::mutex lock;
  enum SoundFontState { kNotAsked, kLoading, kLoaded, kFailed };
  std::optional<SoundFontState> soundFont;
  std::vector<std::pair<std::shared_ptr<SongFile>, bool>> checked;
  std::vector<std::shared_ptr<Play>> failed;
  std::vector<std::unique_ptr<Live>> ready;
  std::vector<std::string> lines;
};

struct PlayRequest {
  std::shared_ptr<Play> play;
  std::shared_ptr<SongFile> file;
  bool looping = false;
  int64_t startMs = 0;
  double tempo = 1.0;
};

// A song's turn, called by its synthesiser's clock with the Live.
using TurnCall = void (*)(unsigned int time, fluid_event_t* event, fluid_sequencer_t* clock, void* live);

class Loader {
 public:
  // `renderLock` is held by the audio thread while it renders: the loader
  // takes it to lend the SoundFont out and to free a synthesiser that has
  // been heard, which touch what the rendering reads.
  Loader(std::string soundFont, std::mutex& renderLock, Mailbox& mailbox, TurnCall turn);
  ~Loader();
  // Finishes the work in hand (a SoundFont load runs to its end) and drops
  // the rest but for the synthesisers to free.
  void Stop();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  void LoadSoundFont();
  void Check(std::shared_ptr<SongFile> file);
  void Prepare(PlayRequest request);
  // From the audio thread: a synthesiser (and its song) that is no longer
  // heard, freed here.
  void Dispose(std::unique_ptr<Live> live);
  // Waits until everything asked so far is done.
  void Settle();

 private:
  struct LoadJob {};
  using Job = std::variant<LoadJob, std::shared_ptr<SongFile>, PlayRequest, std::unique_ptr<Live>>;
  void Run();
  void Do(Job& job);
  void Load();
  void Ready(PlayRequest& request);
  void Free(std::unique_ptr<Live> live);
  void Post(const auto& post);

  std::string soundFontPath_;
  std::mutex& renderLock_;
  TurnCall turnCall_;
  Mailbox& mailbox_;
  std::unique_ptr<Engine> SoundingEngine();

  // The SoundFont, in every play's synthesiser and freed with the last one;
  // the next play's synthesiser, made ahead of need.
  fluid_sfont_t* soundFont_ = nullptr;
  std::unique_ptr<Engine> spare_;

  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// A synthesiser without a SoundFont; null when none can be made.
std::unique_ptr<Engine> NewEngine();

}  // namespace platform::midi
