#include <algorithm>
#include <vector>

#include "SoundManagerFixture.h"

namespace {

using namespace soundmanagertest;

// MIDI BGM played by the sound manager through the built-in MIDI module on
// the headless mixer, one game frame (16 ms) at a time.
class MidiBgmTest : public SoundPlayTest {
 protected:
  void SetUp() override {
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

}  // namespace
