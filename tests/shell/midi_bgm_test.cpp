#include <algorithm>
#include <ostream>
#include <vector>

#include "SoundManagerFixture.h"
#include "support/MidiReference.h"
#include "support/MidiSongs.h"

namespace {

using namespace soundmanagertest;

// MIDI BGM played by the sound manager through the built-in MIDI module on
// the headless mixer, one game frame (16 ms) at a time.
class MidiBgmTest : public SoundPlayTest {
 protected:
  void SetUp() override {
    soundtest::SetUpSynthesiserLibrary();
    SoundPlayTest::SetUp();
    if (GGSSetDevice(-1, 0) != 0) GTEST_SKIP() << "no General MIDI SoundFont";
    platform::SetHeadlessAudioCapture(true);
  }
  // A fresh start for each row: BGM entry 1 names a piano chord struck at
  // once and held for two seconds.
  void StartAfreshWithAChord() {
    TearDown();
    SetUp();
    WriteFile("chord.mid", soundtest::MidiFile({{60, 0, 1920}, {64, 0, 1920}, {67, 0, 1920}}));
    Entry(0, 1, "chord.mid");
    gSoundManager.preloadDone = 0;
  }
  // Plays BGM entry `entry` with a fade and gives the peak of each of the
  // next `frames` frames, the sounds updated once per frame as the frame
  // loop does.
  static std::vector<int> PlayAndListen(int entry, int fade, int frames) {
    PlaySoundChannel(0, entry, fade, 0);
    std::vector<int> peaks;
    for (int frame = 0; frame < frames; ++frame) {
      UpdateSounds();
      peaks.push_back(soundtest::CapturedPeak(16));
    }
    return peaks;
  }
  static int PeakOver(const std::vector<int>& peaks, size_t from, size_t to) {
    return *std::max_element(peaks.begin() + static_cast<ptrdiff_t>(from), peaks.begin() + static_cast<ptrdiff_t>(to));
  }
  // Plays `file` as BGM entry 1 from `positionMs` and gives what is heard
  // over `frames` game frames, the sounds updated once per frame; the size
  // of the first frame's output goes to `firstFrame`.
  std::vector<int16_t> PlayFile(const soundtest::Bytes& file, int positionMs, int frames,
                                size_t* firstFrame = nullptr) {
    WriteFile("song.mid", file);
    Entry(0, 1, "song.mid");
    gSoundManager.preloadDone = 0;
    platform::TakeHeadlessAudio();
    PlaySoundChannel(0, 1, 0, positionMs);
    std::vector<int16_t> heard;
    for (int frame = 0; frame < frames; ++frame) {
      UpdateSounds();
      platform::AdvanceVirtualClock(16);
      const std::vector<int16_t> output = platform::TakeHeadlessAudio();
      if (frame == 0 && firstFrame) *firstFrame = output.size();
      heard.insert(heard.end(), output.begin(), output.end());
    }
    return heard;
  }
};

// The song starts silent, as the fade-in's first step asks, and the chord
// it strikes at once is heard as soon as the volume rises: within the
// song's first quarter second, and through a fade as a rise, frame by frame
// a growing share of the same song played without one.
TEST_F(MidiBgmTest, AChordAtTheSongsStartIsHeardAsTheFadeInRaisesTheVolume) {
  constexpr int kFade = 15;  // 16 frames: the 17th plays at full volume
  std::vector<int> plain, faded;
  for (const int fade : {0, kFade}) {
    SCOPED_TRACE(fade);
    StartAfreshWithAChord();
    if (IsSkipped()) return;
    std::vector<int>& peaks = fade == 0 ? plain : faded;
    peaks = PlayAndListen(1, fade, 24);
    EXPECT_EQ(peaks[0], 0);
    EXPECT_GT(PeakOver(peaks, 0, 16), 2000);
  }
  ASSERT_GT(PeakOver(plain, 0, 16), 3000);
  double before = 0;
  for (size_t frame = 1; frame <= kFade; frame += 2) {
    const double share = static_cast<double>(faded[frame]) / plain[frame];
    EXPECT_GT(share, before + 0.02) << "frame " << frame;
    before = share;
  }
  EXPECT_LT(static_cast<double>(faded[1]) / plain[1], 0.4);
  EXPECT_GT(before, 0.9);
  for (size_t frame = kFade + 2; frame < plain.size(); ++frame) EXPECT_EQ(faded[frame], plain[frame]) << frame;
}

// Songs written the way game music is written, dense in bends and
// controllers: each plays whole and on past its loop, never stopped, and
// sounds sample for sample as the synthesiser library's own player renders
// it with the same settings.
struct DenseSong {
  const char* name;
  soundtest::Bytes (*write)();
  int seconds;
};

void PrintTo(const DenseSong& song, std::ostream* out) { *out << song.name; }

class DenseMidiBgmTest : public MidiBgmTest, public testing::WithParamInterface<DenseSong> {};

TEST_P(DenseMidiBgmTest, PlaysWholeAsTheLibrarysOwnPlayerPlaysIt) {
  if (IsSkipped()) return;
  const soundtest::Bytes file = GetParam().write();
  size_t firstFrame = 0;
  // Half a second past the end: the song starts again.
  const std::vector<int16_t> heard = PlayFile(file, 0, (GetParam().seconds * 1000 + 500) / 16, &firstFrame);
  std::vector<int16_t> expected =
      soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(file, static_cast<int>(heard.size() / 2), true));
  ASSERT_EQ(expected.size(), heard.size());
  // The fade-in's first step is silent, the next glides in over 64 frames.
  const size_t from = firstFrame + 2 * 64;
  EXPECT_EQ(soundtest::SampleDifference(
                std::vector<int16_t>(heard.begin() + static_cast<ptrdiff_t>(from), heard.end()),
                std::vector<int16_t>(expected.begin() + static_cast<ptrdiff_t>(from), expected.end())),
            "");
  EXPECT_GT(soundtest::PeakOf(std::vector<int16_t>(heard.end() - 2 * 44100, heard.end())), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, DenseMidiBgmTest,
    testing::Values(DenseSong{"BendsEveryTickOn16Channels480ABeatAt120",
                              [] { return soundtest::MidiBandBendingEveryTick(480, 120, 6); }, 6},
                    DenseSong{"BendsEveryTickOn16Channels480ABeatAt200",
                              [] { return soundtest::MidiBandBendingEveryTick(480, 200, 6); }, 6},
                    DenseSong{"BendsEveryTickOn16Channels960ABeatAt200",
                              [] { return soundtest::MidiBandBendingEveryTick(960, 200, 6); }, 6},
                    DenseSong{"BendsEveryTickOn16Channels960ABeatAt300",
                              [] { return soundtest::MidiBandBendingEveryTick(960, 300, 6); }, 6},
                    DenseSong{"BendExpressionModulationEveryTickOn8Channels480ABeatAt200",
                              [] { return soundtest::MidiBandStreamingEveryTick(480, 200, 6, 8); }, 6},
                    DenseSong{"BendExpressionModulationEveryTickOn4Channels960ABeatAt240",
                              [] { return soundtest::MidiBandStreamingEveryTick(960, 240, 6, 4); }, 6},
                    DenseSong{"ExpressionEvery4TicksOn30Tracks180Bpm",
                              [] { return soundtest::MidiExpressionTracks(30, 4, 180, 6); }, 6},
                    DenseSong{"ExpressionAndModulationEvery4TicksOn16Channels140Bpm",
                              [] { return soundtest::MidiExpressionAndModulation(4, 140, 10); }, 10},
                    DenseSong{"PianoCadenza500NotesASecondWithThePedalDown",
                              [] { return soundtest::MidiPianoCadenza(500, 6); }, 6}),
    [](const testing::TestParamInfo<DenseSong>& info) { return std::string(info.param.name); });

// Long songs started from a position late in them play on and sound: the
// state there is handed over, not the controllers before it.
TEST_F(MidiBgmTest, LongSongsStartedLateInThemPlayOnAndSound) {
  const struct {
    const char* name;
    soundtest::Bytes file;
    int positionMs;
  } cases[] = {
      {"eight string parts, an expression change every 0.1 s on each, from 240 s",
       soundtest::MidiStringsWithExpression(300), 240000},
      {"sixteen channels, an expression change every 4 ticks on each (1.1 million before), from 290 s",
       soundtest::MidiHeldNotesWithExpression(300, 4), 290000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfreshWithAChord();
    if (IsSkipped()) return;
    const std::vector<int16_t> heard = PlayFile(c.file, c.positionMs, 190);
    for (size_t second = 0; second < 3; ++second) {
      const auto from = heard.begin() + static_cast<ptrdiff_t>(std::min(heard.size(), second * 2 * 44100 + 3000));
      const auto to = heard.begin() + static_cast<ptrdiff_t>(std::min(heard.size(), (second + 1) * 2 * 44100));
      EXPECT_GT(soundtest::PeakOf(std::vector<int16_t>(from, to)), 1000) << "second " << second;
    }
  }
}

}  // namespace
