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

// What the MIDI music does, across four threads: the game's thread asks
// (Midi.cpp's calls, which never wait), the loader's thread does every
// piece of work that may take long (reading a song, making a synthesiser,
// freeing one), a thread of its own loads the SoundFont, and the audio
// thread renders what is ready.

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
  // The next play's synthesiser, made ahead by the loader: a play from the
  // start takes it on the game's thread and is ready at the next render.
  std::unique_ptr<Engine> spare;
  // The game's latest play: while it is made ready, the song it replaced
  // sounds on, so that no render between the two is silent.
  std::shared_ptr<Play> latest;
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

// The play of `request` on `engine` (a synthesiser with the SoundFont),
// from the start of its song, whose file has been read. Takes the engine,
// or leaves it there when the play cannot be made. A few allocations: any
// thread may make it.
std::unique_ptr<Live> StartLive(std::unique_ptr<Engine>& engine, const PlayRequest& request, int startTick,
                                TurnCall turn);

class Loader {
 public:
  // `renderLock` is held by the audio thread while it renders: the loader
  // takes it to lend the SoundFont out and to silence a synthesiser before
  // it frees it, which touch what the rendering reads. The SoundFont begins
  // to load at once.
  Loader(std::string soundFont, std::mutex& renderLock, Mailbox& mailbox, TurnCall turn);
  ~Loader();
  // Gives up the SoundFont's load (at its next read) and the work not begun
  // but for the synthesisers to free; returns once both threads have ended.
  void Stop();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  void Check(std::shared_ptr<SongFile> file);
  void Prepare(PlayRequest request);
  // A synthesiser (and its song) that is no longer heard, freed here.
  void Dispose(std::unique_ptr<Live> live);
  void Dispose(std::unique_ptr<Engine> engine);
  // The game's thread took the spare synthesiser: the next is made.
  void SpareTaken();
  // Waits until every song asked to be checked is, every play asked for
  // is ready or has failed (a play asked for before the SoundFont is loaded
  // waits for it), and, once the SoundFont is loaded, the next play's
  // synthesiser is made. A SoundFont still loading is not waited for.
  void Settle();

 private:
  using Job = std::variant<std::shared_ptr<SongFile>, PlayRequest, std::unique_ptr<Live>, std::unique_ptr<Engine>>;
  void Add(Job job);
  void Run();
  void LoadSoundFont();
  void Do(Job& job);
  void Loaded(std::unique_ptr<Engine> engine);
  void Ready(PlayRequest& request);
  void Free(std::unique_ptr<Engine> engine);
  void MakeSpare();
  std::unique_ptr<Engine> SoundingEngine();
  void Post(const auto& post);

  std::string soundFontPath_;
  std::mutex& renderLock_;
  TurnCall turnCall_;
  Mailbox& mailbox_;

  // The SoundFont, in every play's synthesiser and freed with the last one:
  // the loader thread's once the load has handed it over.
  fluid_sfont_t* soundFont_ = nullptr;
  bool loadOver_ = false;
  std::vector<PlayRequest> parked_;  // plays asked for while it loads

  std::mutex lock_;
  std::condition_variable wake_, settled_;
  std::deque<Job> jobs_;
  std::unique_ptr<Engine> loadedEngine_;  // the load's synthesiser, for the loader thread to take
  bool loadEnded_ = false;                // ... and whether the load has ended, loaded or not
  bool spareWanted_ = false;
  bool spareMade_ = true;  // none is wanted, or it is in the mailbox (or could not be made)
  int unsettled_ = 0;      // checks and plays asked for and not yet done
  bool quit_ = false;
  std::atomic<bool> abandon_{false};
  std::thread loadThread_, thread_;
};

// A synthesiser without a SoundFont; null when none can be made.
std::unique_ptr<Engine> NewEngine();

}  // namespace platform::midi
