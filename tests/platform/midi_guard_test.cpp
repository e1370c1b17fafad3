#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MidiSynthFixture.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "support/MidiFloods.h"
#include "support/MidiReference.h"
#include "support/MidiSongs.h"
#include "support/ScratchFolder.h"
#include "support/SoundFixtures.h"
#include "support/SoundFontWriter.h"

namespace {

using miditest::Join;
using miditest::kEnd;
using miditest::MidiSynth;
using soundtest::Bytes;

// A looping song that ends where it starts has its player start it again at
// once, without end, inside one render: the render stops that player, and
// the song's first stop is told to the log.
TEST_F(MidiSynth, APlayerThatKeepsStartingItsSongAgainIsStopped) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const struct {
    const char* name;
    Bytes track;
  } cases[] = {
      {"only the end of the track", kEnd},
      {"a note on and off at once", Join({{0x00, 0x90, 0x3C, 0x64, 0x00, 0x80, 0x3C, 0x00}, kEnd})},
      // The player keeps no key signature: its song is as long as nothing.
      {"a key signature late", {0x83, 0x60, 0xFF, 0x59, 0x02, 0x00, 0x00}},
  };
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const Bytes file = soundtest::MidiFileOfTracks({c.track});
    const int song = platform::OpenMidiSong(file.data(), file.size());
    ASSERT_GE(song, 0);
    for (int play = 0; play < 2; ++play) {
      ASSERT_TRUE(platform::PlayMidiSong(song, true));
      Peak(300);
      EXPECT_FALSE(platform::IsMidiSongPlaying(song));
    }
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].rfind("MIDI song stopped: ", 0), 0u) << lines_[0];
    platform::CloseMidiSong(song);
    // The synthesiser plays on.
    const int next = platform::OpenMidiSong(whole.data(), whole.size());
    ASSERT_TRUE(platform::PlayMidiSong(next, true));
    EXPECT_GT(Peak(300), 100);
    EXPECT_TRUE(platform::IsMidiSongPlaying(next));
    platform::CloseMidiSong(next);
  }
}

// Valid songs that ask the synthesiser for far more than it can play, which
// would cost it seconds for every second of sound, are stopped by the render
// that meets them, with one log line; the synthesiser plays on. Songs as
// dense as real ones play on, a start from their middle too.
TEST_F(MidiSynth, ASongAskingMoreOfTheSynthesiserThanItCanPlayIsStopped) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  // A minute of sixteen channels striking a note and moving their modulation
  // wheel twice a beat.
  std::vector<Bytes> busy;
  for (int channel = 0; channel < 16; ++channel) {
    const auto on = static_cast<uint8_t>(0x90 | channel);
    Bytes track;
    for (int step = 0; step < 240; ++step) {
      const auto key = static_cast<uint8_t>(48 + (step + channel) % 24);
      track.insert(track.end(), {0x00, on, key, 0x50, 0x00, static_cast<uint8_t>(0xB0 | channel), 0x01,
                                 static_cast<uint8_t>(step % 128), 0x81, 0x70, on, key, 0x00});
    }
    track.insert(track.end(), kEnd.begin(), kEnd.end());
    busy.push_back(track);
  }
  const char* const asksMore = "MIDI song stopped: its events ask more of the synthesiser than it can play";
  const struct {
    const char* name;
    Bytes file;
    int64_t startMs;
    const char* stop;  // the log line; null when it plays on
  } cases[] = {
      {"100,000 notes at one instant", soundtest::MidiNoteFlood(), 0, asksMore},
      {"4,000 notes a tick apart at 1 microsecond a beat", soundtest::MidiTempoFlood(), 0, asksMore},
      {"10,000 controllers at one instant, the song ending there", soundtest::MidiControllerLoop(10000), 0,
       "MIDI song stopped: its player kept starting it again"},
      {"sixteen busy channels", soundtest::MidiFileOfTracks(busy), 0, nullptr},
      {"sixteen busy channels from the middle", soundtest::MidiFileOfTracks(busy), 30000, nullptr},
  };
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const int song = platform::OpenMidiSong(c.file.data(), c.file.size());
    ASSERT_GE(song, 0);
    for (int play = 0; play < 2; ++play) {
      ASSERT_TRUE(platform::PlayMidiSongFrom(song, true, c.startMs));
      const int peak = Peak(100);
      EXPECT_EQ(platform::IsMidiSongPlaying(song), c.stop == nullptr);
      if (c.stop) {
        EXPECT_EQ(peak, 0) << "the render that stopped it was heard";
      } else {
        EXPECT_GT(std::min(peak, Peak(300)), 100);
      }
      platform::StopMidiSong(song);
    }
    if (c.stop) {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0], c.stop);
    } else {
      EXPECT_TRUE(lines_.empty()) << lines_[0];
    }
    platform::CloseMidiSong(song);
    const int next = platform::OpenMidiSong(whole.data(), whole.size());
    ASSERT_TRUE(platform::PlayMidiSong(next, true));
    EXPECT_GT(Peak(300), 100);
    platform::CloseMidiSong(next);
  }
}

// A flood the guard stops is silent from the render that stops it on, at
// every size of render (a millisecond to 100 ms, SDL's buffer, the game's
// frames of 705 and 706 frames), whether its notes are held or released,
// low or high: its synthesiser goes with it. It is stopped within its first
// second of sound, the same at every size.
TEST_F(MidiSynth, AStoppedFloodIsSilentFromTheRenderThatStopsIt) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const std::string asksMore = "MIDI song stopped: its events ask more of the synthesiser than it can play";
  const struct {
    const char* name;
    Bytes file;
    std::string line;
  } floods[] = {
      {"100,000 held notes at one instant", soundtest::MidiNoteFlood(), asksMore},
      {"100,000 held notes at one instant, keys 36 to 95", soundtest::MidiNoteFlood(100000, 36, 60), asksMore},
      {"100,000 notes at one instant, keys 96 to 127, released a tick later",
       soundtest::MidiNoteFlood(100000, 96, 32, true), asksMore},
      {"100,000 notes spread over two seconds", soundtest::MidiSpreadNoteFlood(), asksMore},
      {"4,000 notes a tick apart at 1 microsecond a beat", soundtest::MidiTempoFlood(), asksMore},
      {"a fuzzer's variant of that", soundtest::MidiTempoFloodVariant(), asksMore},
      {"10,000 controllers at one instant, the song ending there", soundtest::MidiControllerLoop(10000),
       "MIDI song stopped: its player kept starting it again"},
  };
  const std::vector<std::vector<int>> renders = {{44}, {220}, {1024}, {2029}, {4410}, {705, 706}};
  for (const auto& flood : floods) {
    ASSERT_FALSE(flood.file.empty()) << flood.name;
    const int song = platform::OpenMidiSong(flood.file.data(), flood.file.size());
    ASSERT_GE(song, 0);
    std::optional<int> stoppedAt;  // the frame the render that stopped it began at
    for (const std::vector<int>& sizes : renders) {
      SCOPED_TRACE(std::string(flood.name) + ", renders of " + std::to_string(sizes[0]) + " frames");
      lines_.clear();
      ASSERT_TRUE(platform::PlayMidiSong(song, true));
      // Its first millisecond through the headless clock, which waits for
      // the loader; then renders as the audio thread makes them.
      Listen(1);
      int frames = 44;
      int stopped = -1;
      int peakAfter = 0;
      std::vector<int16_t> out;
      for (size_t r = 0; stopped < 0 ? frames < 2 * 44100 : frames < stopped + 8820; ++r) {
        const int n = sizes[r % sizes.size()];
        out.assign(2 * static_cast<size_t>(n), 0);
        platform::MixAudio(out.data(), n);
        if (stopped < 0 && !platform::IsMidiSongPlaying(song)) stopped = frames;
        if (stopped >= 0) peakAfter = std::max(peakAfter, soundtest::PeakOf(out));
        frames += n;
      }
      ASSERT_GE(stopped, 0) << "never stopped";
      EXPECT_LT(stopped, 44100);
      EXPECT_EQ(peakAfter, 0) << "heard from the render that stopped it on";
      // The guard counts by the song's own time.
      if (!stoppedAt) stoppedAt = stopped / 64;
      EXPECT_NEAR(stopped / 64, *stoppedAt, 4410 / 64 + 1);
      platform::IsMidiSongPlaying(song);  // the log line comes with a call
      ASSERT_EQ(lines_.size(), sizes == renders.front() ? 1u : 0u);
      if (!lines_.empty()) {
        EXPECT_EQ(lines_[0], flood.line);
      }
    }
    platform::CloseMidiSong(song);
  }
}

const char* const kAsksMore = "MIDI song stopped: its events ask more of the synthesiser than it can play";

// The SoundFonts the guard is tried with: the installed one, and a written
// one whose every note starts two voices, as layered SoundFonts do.
struct SoundFontCase {
  const char* name;
  int layers;  // 0: the installed one
};

void PrintTo(const SoundFontCase& c, std::ostream* out) { *out << c.name; }

class GuardedSynth : public MidiSynth, public testing::WithParamInterface<SoundFontCase> {
 protected:
  // False (the test skipped) without the SoundFont.
  bool StartWithSoundFont() {
    if (GetParam().layers > 0) {
      const std::filesystem::path file = folder_.Path() / "layered.sf2";
      if (!soundtest::WriteSoundFont(file, size_t{2} << 20, GetParam().layers)) return false;
      platform::SetMidiSoundFont(file.string());
    }
    if (!platform::StartMidi()) return false;
    // The SoundFont loads before the songs' time counts.
    Listen(1);
    return true;
  }
  ScratchFolder folder_;
};

const SoundFontCase kSoundFonts[] = {{"Installed", 0}, {"WrittenTwoVoicesANote", 2}};

// A flood of any one kind of event under a held chord is stopped within its
// first second of sound, with the log line, or stays cheap: values that
// each replace the one before on their channel (bends, pressures, the
// controllers that set a value) reach the synthesiser once a channel a
// block, whatever their number, and play on (the benchmark times them). So
// are the songs that loop within milliseconds, starting again and striking
// their notes at every loop.
TEST_P(GuardedSynth, AFloodOfAnyKindIsStoppedWithinItsFirstSecondOrStaysCheap) {
  if (!StartWithSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont";
  struct Flood {
    std::string name;
    Bytes file;
    bool playsOn;
  };
  std::vector<Flood> floods = {
      {"a song that starts again in every block", soundtest::MidiRestartsEveryBlock(), false},
      {"a song that loops every 5 ms", soundtest::MidiLoopsEvery5Ms(), false},
  };
  // FluidSynth 2.3 ignores GS and XG resets.
  const std::vector<std::string> cheap = {"channel pressure", "key pressure of held keys", "pitch bends",
                                          "volume (7)",       "brightness (74)",           "GS reset",
                                          "XG system on"};
  for (const soundtest::MidiFloodKind& kind : soundtest::MidiFloodKinds())
    floods.push_back({std::to_string(kind.perTick) + " " + kind.name + " a tick",
                      soundtest::MidiFloodUnderChord(kind, 2),
                      std::find(cheap.begin(), cheap.end(), kind.name) != cheap.end()});
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    ASSERT_GT(flood.file.size(), 200u);
    lines_.clear();
    const int song = platform::OpenMidiSong(flood.file.data(), flood.file.size());
    ASSERT_GE(song, 0);
    ASSERT_TRUE(platform::PlayMidiSong(song, true));
    int ms = 0;
    for (; ms < 1500 && platform::IsMidiSongPlaying(song); ms += 20) Listen(20);
    if (flood.playsOn) {
      EXPECT_TRUE(platform::IsMidiSongPlaying(song));
      EXPECT_TRUE(lines_.empty()) << lines_[0];
    } else {
      EXPECT_LE(ms, 1000) << "stopped after " << ms << " ms";
      EXPECT_EQ(lines_, std::vector<std::string>{kAsksMore});
    }
    platform::CloseMidiSong(song);
  }
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, GuardedSynth, testing::ValuesIn(kSoundFonts),
                         [](const testing::TestParamInfo<SoundFontCase>& info) { return info.param.name; });

// Values that a later one of the same kind on the same channel replaces
// within a block never reach the synthesiser, and the song sounds sample
// for sample as the library's own player, which sends them all, plays it:
// channels sweeping such values at every tick, several ticks a block,
// play whole.
TEST_F(MidiSynth, ValuesReplacedWithinABlockAreNotSentAndTheSongSoundsTheSame) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const struct { int ticksPerBeat, bpm, channels; } cases[] = {{480, 120, 8}, {960, 300, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.ticksPerBeat) + " a beat at " +
                 std::to_string(c.bpm) + " bpm");
    const Bytes file = soundtest::MidiBandSweepingEveryValue(c.ticksPerBeat, c.bpm, 2, c.channels);
    const int song = platform::OpenMidiSong(file.data(), file.size());
    ASSERT_TRUE(platform::PlayMidiSong(song, true));
    const std::vector<int16_t> heard = Listen(1500);
    EXPECT_TRUE(platform::IsMidiSongPlaying(song));
    EXPECT_GT(soundtest::PeakOf(heard), 1000);
    EXPECT_EQ(soundtest::SampleDifference(heard, soundtest::MixedLikeThePlayer(
                                                     soundtest::RenderWithLibraryPlayer(file, 1500 * 441 / 10, true))),
              "");
    platform::CloseMidiSong(song);
  }
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

// The densest real-shaped songs play whole at every tempo a BGM's frequency
// asks, up to ten times their own and past the four times up to which they
// earn more; with the installed SoundFont and one of two voices a note.
class DenseSongAtTempo : public GuardedSynth {};

TEST_P(DenseSongAtTempo, DenseRealSongsPlayWholeAtEveryTempo) {
  if (!StartWithSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont";
  const struct {
    const char* name;
    Bytes file;
  } songs[] = {
      {"bends at every tick on 16 channels, 960 a beat at 300 bpm", soundtest::MidiBandBendingEveryTick(960, 300, 3)},
      {"bend, expression and modulation at every tick on 8 channels, 480 a beat at 200 bpm",
       soundtest::MidiBandStreamingEveryTick(480, 200, 3, 8)},
      {"expression every 4 ticks on 30 tracks at 180 bpm", soundtest::MidiExpressionTracks(30, 4, 180, 3)},
      {"expression and modulation every 4 ticks on 16 channels at 140 bpm",
       soundtest::MidiExpressionAndModulation(4, 140, 3)},
      {"a piano cadenza of 500 notes a second with the pedal down", soundtest::MidiPianoCadenza(500, 3)},
  };
  for (const double tempo : {1.0, 1.5, 1.7, 2.0, 3.0, 4.0, 10.0}) {
    platform::SetMidiTempo(tempo);
    for (const auto& song : songs) {
      SCOPED_TRACE(std::string(song.name) + " at tempo " + std::to_string(tempo));
      const int id = platform::OpenMidiSong(song.file.data(), song.file.size());
      ASSERT_TRUE(platform::PlayMidiSong(id, true));
      // Through its end and past its start again.
      const int ms = static_cast<int>(3000 / tempo) + 300;
      for (int at = 0; at < ms; at += 100) Listen(100);
      EXPECT_TRUE(platform::IsMidiSongPlaying(id));
      EXPECT_TRUE(lines_.empty()) << lines_[0];
      lines_.clear();
      platform::CloseMidiSong(id);
    }
  }
  platform::SetMidiTempo(1.0);
}

INSTANTIATE_TEST_SUITE_P(SoundFonts, DenseSongAtTempo, testing::ValuesIn(kSoundFonts),
                         [](const testing::TestParamInfo<SoundFontCase>& info) { return info.param.name; });

}  // namespace
