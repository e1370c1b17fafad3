#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SoundManagerFixture.h"

// Random sequences of what a game does with its sounds, over the sound
// manager on the headless mixer. After every step nothing may hold a deleted
// sound handle, every live sound is held by an entry, a channel, a fade-out
// or a queued play or is an effect still playing to its end, a wanted BGM or
// BGS plays at its volume once no fade runs, and every sound effect or speech
// plays in the frame it is due. A failing sequence is shrunk to the steps
// that still fail and printed.
namespace {

using namespace soundmanagertest;

enum class Op {
  PlayEntry,      // BGM, BGS or SE entry by number (-1 stops)
  PlayFile,       // registered by file name, then played
  RegisterFile,   // registered by file name only
  RegisterRound,  // ten files registered in a row: every spare entry of the kind takes another
  ReleaseEntry,   // the sound command's release
  Speak,          // speech, played as a sound effect
  ReleaseUnused,  // a map transfer without music of its own
  MapMusic,       // a map transfer whose map names its BGM or BGS by file
  Frames,         // game frames
};

struct Step {
  Op op = Op::Frames;
  int kind = 0;
  int entry = 0;  // PlayEntry, ReleaseEntry
  int fade = 0;   // the cross-fade, or an effect's delay
  int file = 0;   // index into kFiles
  int volume = 100;
  int frames = 0;
};

constexpr int kEntries = kDesigned + 10;
// m.wav is never written: its registrations load nothing.
const char* const kFiles[] = {"a.wav", "b.wav", "c.wav", "m.wav"};
const int kFades[] = {0, 1, 30};
const char* const kKinds[] = {"BGM", "BGS", "SE"};

// The text the game gives, and as the step list shows it.
std::string FileText(const Step& step, const char* feed = "\n") {
  return std::string(kFiles[step.file]) + (step.volume != 100 ? feed + std::to_string(step.volume) : "");
}

std::string Describe(const Step& step) {
  std::ostringstream out;
  const std::string kind = kKinds[step.kind];
  switch (step.op) {
    case Op::PlayEntry: out << "play " << kind << " " << step.entry << " fade " << step.fade; break;
    case Op::PlayFile: out << "play " << kind << " file \"" << FileText(step, "\\n") << "\" fade " << step.fade; break;
    case Op::RegisterFile: out << "register " << kind << " file \"" << FileText(step, "\\n") << "\""; break;
    case Op::RegisterRound: out << "register ten " << kind << " files from \"" << kFiles[step.file] << "\""; break;
    case Op::ReleaseEntry: out << "release " << kind << " " << step.entry; break;
    case Op::Speak: out << "speech, delay " << step.fade; break;
    case Op::ReleaseUnused: out << "ReleaseUnusedSounds(false)"; break;
    case Op::MapMusic: out << "map transfer, map " << kind << " file \"" << FileText(step, "\\n") << "\""; break;
    case Op::Frames: out << step.frames << " frame" << (step.frames > 1 ? "s" : ""); break;
  }
  return out.str();
}

std::vector<Step> RandomSteps(uint32_t seed, int count) {
  std::mt19937 random(seed);
  // Plain modulo: the distributions of the standard library differ between
  // its implementations, and a seed must give the same steps everywhere.
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  std::vector<Step> steps;
  while (static_cast<int>(steps.size()) < count) {
    Step step;
    step.kind = pick(3);
    step.fade = kFades[pick(3)];
    const int file = pick(30);  // the missing file seldom: each load shows a notice
    step.file = file < 29 ? file % 3 : 3;
    step.volume = pick(3) == 0 ? 60 : 100;
    step.entry = pick(kEntries + 1) - 1;
    const int roll = pick(100);
    if (roll < 22) {
      step.op = Op::PlayEntry;
    } else if (roll < 42) {
      step.op = Op::PlayFile;
    } else if (roll < 46) {
      step.op = Op::RegisterFile;
    } else if (roll < 49) {
      step.op = Op::ReleaseEntry;
      step.entry = std::max(step.entry, 0);
    } else if (roll < 55) {
      step.op = Op::Speak;
    } else if (roll < 57) {
      step.op = Op::ReleaseUnused;
    } else if (roll < 60) {
      step.op = Op::MapMusic;
      step.kind = pick(2);
    } else if (roll < 62) {
      step.op = Op::RegisterRound;
      step.file %= 3;
    } else {
      step.op = Op::Frames;
      step.frames = pick(10) == 0 ? 40 : 1 + pick(3);
    }
    steps.push_back(step);
  }
  return steps;
}

struct Failure {
  size_t step;
  std::string what;  // the broken rule first, then ": " and the details
  std::string Rule() const { return what.substr(0, what.find(':')); }
};

class SoundSequence : public SoundPlayTest {
 protected:
  // Plays the steps on a fresh manager; the first broken rule, if any.
  std::optional<Failure> Run(const std::vector<Step>& steps, int frameStep) {
    TearDown();
    SetUp();
    Prepare(frameStep);
    for (size_t i = 0; i < steps.size(); ++i) {
      std::optional<std::string> broken = Apply(steps[i]);
      if (!broken) broken = Check();
      if (broken) return Failure{i, *broken};
    }
    return std::nullopt;
  }

  // Drops chunks of steps, halving the chunk, while the same rule still
  // breaks; the steps after the failing one are dropped first.
  std::vector<Step> Shrink(std::vector<Step> steps, const Failure& failure, int frameStep) {
    steps.resize(failure.step + 1);
    for (size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
      for (size_t at = 0; at < steps.size();) {
        std::vector<Step> fewer = steps;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                    fewer.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, fewer.size())));
        const auto again = Run(fewer, frameStep);
        if (again && again->Rule() == failure.Rule()) {
          fewer.resize(again->step + 1);
          steps = fewer;
        } else {
          at += chunk;
        }
      }
    }
    return steps;
  }

  void RunSeed(uint32_t seed, int count, int frameStep) {
    const std::vector<Step> steps = RandomSteps(seed, count);
    const auto failure = Run(steps, frameStep);
    if (!failure) return;
    const std::vector<Step> shrunk = Shrink(steps, *failure, frameStep);
    const auto last = Run(shrunk, frameStep);
    std::ostringstream list;
    for (size_t i = 0; i < shrunk.size(); ++i) list << "  " << i << ": " << Describe(shrunk[i]) << "\n";
    ADD_FAILURE() << "seed " << seed << ", frame step " << frameStep << ", step " << failure->step << ": "
                  << failure->what << "\nshrunk to " << shrunk.size() << " steps, failing with "
                  << (last ? last->what : std::string("nothing")) << ":\n"
                  << list.str();
  }

 private:
  struct Wanted {
    int entry, volume;
  };
  struct DueEffect {
    int handle, requested, due;
    std::string what;
  };

  // Designed entries 0-4 of each kind: a.wav at its full volume, b.wav at 50 %,
  // c.wav at 80 %, one without a file and a.wav again; the sound effects of
  // entries 1 and 4 are released after they play.
  void Prepare(int frameStep) {
    gFrameStep = frameStep;
    WriteTone("a.wav", 150);
    WriteTone("b.wav", 400);
    WriteTone("c.wav", 1000);
    const char* names[] = {"a.wav", "b.wav", "c.wav", "", "a.wav"};
    const int volumes[] = {0, 50, 80, 0, 100};
    for (int kind = 0; kind < 3; ++kind) {
      for (int entry = 0; entry < kDesigned; ++entry) {
        Entry(kind, entry, names[entry], kind == 2 && (entry == 1 || entry == 4) ? 1 : 0);
        gSystemDatabase.WriteDatabaseInt(kind + 1, entry, 1, volumes[entry]);
      }
    }
    gEventSystem.bgsMasterVolume = 80;
    UseRecordingSpeechModule();
    wanted_ = {};
    due_.clear();
    stopsDue_.clear();
    released_.clear();
    frames_ = 0;
  }

  int DueFrame(int delay) const { return frames_ + (delay + gFrameStep - 1) / gFrameStep + 1; }
  static int Master(int kind) { return kind == 0 ? gEventSystem.bgmMasterVolume : gEventSystem.bgsMasterVolume; }

  // A play on a channel: what it then wants, judged before the call.
  void PlayMusic(int kind, int entry, int fade) {
    const bool designed = entry >= 0 && entry < kDesigned;
    const bool loadable = designed ? !SoundEntryName(kind, entry).empty() : SoundEntryHandle(kind, entry) != 0;
    const int content = SoundEntryInt(kind, entry, 1);
    const int current = kind == 0 ? gCurrentBgm : gCurrentBgs;
    PlaySoundChannel(kind, entry, fade, 0);
    if (entry == current) return;
    auto& wanted = wanted_[static_cast<size_t>(kind)];
    if (entry >= 0 && loadable) {
      wanted = Wanted{entry, (content == 0 ? 100 : content) * Master(kind) / 100};
    } else {
      wanted.reset();
    }
  }

  void PlayEffect(int entry, int delay, const std::string& what) {
    PlaySoundChannel(2, entry, delay, 0);
    const int due = DueFrame(delay);
    if (entry == -1) {
      stopsDue_.push_back(due);
    } else if (const int handle = SoundEntryHandle(2, entry)) {
      due_.push_back(DueEffect{handle, frames_, due, what});
    }
  }

  // Registration as the sound command and the map do it.
  int Register(const Step& step, int fade) {
    const int kind = step.kind;
    const int slot = gGameSystem.soundListSizes[3 + static_cast<size_t>(kind)];
    const int entry = kDesigned + ((slot % 10) + 10) % 10;
    if (kind == 2 && SoundListFlag(gSoundManager.speechMarks, entry) == 1) released_.insert(SoundEntryHandle(2, entry));
    const int result = RegisterSoundFile(FileText(step), kind, fade, 0, 100, 100);
    if (result == -10 && kind < 2 && wanted_[static_cast<size_t>(kind)])
      wanted_[static_cast<size_t>(kind)]->volume = step.volume * Master(kind) / 100;
    return result;
  }

  std::optional<std::string> Apply(const Step& step) {
    switch (step.op) {
      case Op::PlayEntry:
        if (step.kind < 2) {
          PlayMusic(step.kind, step.entry, step.fade);
        } else {
          PlayEffect(step.entry, step.fade, Describe(step));
        }
        break;
      case Op::PlayFile:
      case Op::RegisterFile:
      case Op::MapMusic: {
        if (step.op == Op::MapMusic) ReleaseUnusedSounds(false);
        const int fade = step.op == Op::MapMusic ? 5 : step.fade;
        const int entry = Register(step, fade);
        if (entry == -10 || step.op == Op::RegisterFile) break;
        if (step.kind < 2) {
          PlayMusic(step.kind, entry, fade);
        } else {
          PlayEffect(entry, fade, Describe(step));
        }
        break;
      }
      case Op::RegisterRound:
        for (int i = 0; i < 10; ++i) {
          Step one = step;
          one.file = (step.file + i) % 3;
          Register(one, 0);
        }
        break;
      case Op::ReleaseEntry:
        released_.insert(SoundEntryHandle(step.kind, step.entry));
        ReleaseSoundEntry(step.kind, step.entry);
        break;
      case Op::Speak: {
        const int slot = gGameSystem.soundListSizes[5];
        released_.insert(SoundEntryHandle(2, kDesigned + ((slot % 10) + 10) % 10));
        const int entry = PlaySpeech("a", 100, 100, 100);
        if (entry >= 0) PlayEffect(entry, step.fade, Describe(step));
        break;
      }
      case Op::ReleaseUnused: ReleaseUnusedSounds(false); break;
      case Op::Frames:
        for (int i = 0; i < step.frames; ++i) {
          if (auto broken = Frame()) return broken;
        }
        break;
    }
    return std::nullopt;
  }

  // One game frame: 16 ms pass, the streams refill, the sounds update.
  std::optional<std::string> Frame() {
    platform::AdvanceVirtualClock(16);
    RefillAllStreams();
    UpdateSounds();
    ++frames_;
    for (const DueEffect& effect : due_) {
      if (effect.due != frames_) continue;
      const bool stopped = std::any_of(stopsDue_.begin(), stopsDue_.end(),
                                       [&](int due) { return due > effect.requested && due <= effect.due; });
      // A speech or a registration that took the effect's entry, or the
      // sound command, released it on purpose.
      const bool releasedOnPurpose = released_.count(effect.handle) && !SoundRecordOf(effect.handle);
      if (!stopped && !releasedOnPurpose && IsSoundHandlePlaying(effect.handle) != 1)
        return "an effect due is not playing: " + effect.what + ", handle " + std::to_string(effect.handle);
    }
    std::erase_if(due_, [this](const DueEffect& effect) { return effect.due <= frames_; });
    return Check();
  }

  static std::optional<std::string> Deleted(const std::string& holder, const std::string& which, int handle) {
    if (handle == 0 || SoundRecordOf(handle)) return std::nullopt;
    return "a deleted handle in " + holder + ": " + which + "holds " + std::to_string(handle);
  }

  std::optional<std::string> Check() const {
    const SoundManager& m = gSoundManager;
    for (int kind = 0; kind < 3; ++kind)
      for (const auto& [entry, handle] : m.handles[static_cast<size_t>(kind)])
        if (auto broken = Deleted(std::string("the ") + kKinds[kind] + " entries", std::to_string(entry) + " ", handle))
          return broken;
    for (const auto* index : {&gSoundNameIndex, &gSoundEffectNameIndex})
      for (const auto& [path, handle] : *index)
        if (auto broken = Deleted("a name index", path + " ", handle)) return broken;
    for (int kind = 0; kind < 2; ++kind) {
      const SoundFade& c = m.channels[static_cast<size_t>(kind)];
      if (auto broken = Deleted(std::string("the ") + kKinds[kind] + " channel", "", c.handle)) return broken;
      if (auto broken = Deleted(std::string("the ") + kKinds[kind] + " fade-out", "", c.oldHandle)) return broken;
    }
    for (int handle : m.seHandles)
      if (handle != -1)
        if (auto broken = Deleted("the effect queue", "", handle)) return broken;
    if (const std::vector<std::string> lost = LostSounds(); !lost.empty())
      return "a sound nothing holds is kept: " + lost.front() + " (" + std::to_string(lost.size()) + " in all)";
    for (int kind = 0; kind < 2; ++kind)
      if (auto broken = CheckWanted(kind)) return broken;
    return std::nullopt;
  }

  // A wanted channel plays its entry's sound; once no fade touches that
  // sound, at the channel's volume. A sound both channels play may have the
  // volume of either.
  std::optional<std::string> CheckWanted(int kind) const {
    const auto& wanted = wanted_[static_cast<size_t>(kind)];
    const std::string name = kKinds[kind];
    const int current = kind == 0 ? gCurrentBgm : gCurrentBgs;
    if (!wanted) {
      if (current != -1) return "a stopped channel plays: " + name + " " + std::to_string(current);
      return std::nullopt;
    }
    if (current != wanted->entry)
      return "a wanted channel left its entry: " + name + " " + std::to_string(wanted->entry) + " is now " +
             std::to_string(current);
    const SoundFade& c = gSoundManager.channels[static_cast<size_t>(kind)];
    const SoundFade& other = gSoundManager.channels[static_cast<size_t>(1 - kind)];
    if (IsSoundHandlePlaying(c.handle) != 1) return "a wanted channel is silent: " + name + " does not play";
    const bool shared = c.handle == other.handle;
    if (c.fadeLeft != -1 || (shared && other.fadeLeft != -1)) return std::nullopt;
    const int volume = MixerVolume(c.handle);
    const auto& otherWanted = wanted_[static_cast<size_t>(1 - kind)];
    if (volume == MixerLevel(wanted->volume) || (shared && otherWanted && volume == MixerLevel(otherWanted->volume)))
      return std::nullopt;
    return "a wanted channel is not at its volume: " + name + " at " + std::to_string(volume) + ", not " +
           std::to_string(MixerLevel(wanted->volume));
  }

  std::array<std::optional<Wanted>, 2> wanted_;
  std::vector<DueEffect> due_;
  std::vector<int> stopsDue_;
  std::set<int> released_;
  int frames_ = 0;
};

TEST_F(SoundSequence, RandomSequencesKeepEverySoundLiveAndHeard) {
  struct Seed {
    uint32_t seed;
    int frameStep;
  } seeds[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}};
  for (const Seed& s : seeds) RunSeed(s.seed, 1500, s.frameStep);
}

}  // namespace
