#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/modules/Modules.h"
#include "platform/time/Time.h"
#include "shell/MidiLibrary.h"
#include "support/ScratchFolder.h"
#include "support/SoundFixtures.h"

namespace {

class MidiModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModules();
    ASSERT_TRUE(soundtest::StartCapturingHeadlessAudio());
  }
  void TearDown() override {
    GGSFree();
    platform::EndAudio();
    platform::ResetHeadlessAudio();
  }
  static int Peak(uint32_t ms) { return soundtest::CapturedPeak(ms); }
};

TEST_F(MidiModuleTest, AMidiBgmSoundsThroughTheBuiltInModuleAndIsSilentAfterStop) {
  if (GGSSetDevice(-1, 0) != 0) GTEST_SKIP() << "no General MIDI SoundFont";
  // Silent for the first second: a start at 500 ms hears the notes after 500 ms.
  const soundtest::Bytes midi = soundtest::MidiFile({{60, 960, 3840}, {64, 960, 3840}});
  ASSERT_EQ(GGSReadList(midi.data(), static_cast<int>(midi.size()), 1, 3), 0);
  // A damaged file is refused and plays nothing.
  EXPECT_EQ(GGSReadList(midi.data() + 4, static_cast<int>(midi.size()) - 4, 1, 4), -1);
  EXPECT_EQ(GGSPlay(1, 4, 0), -1);
  GGSMasterVolume(0);
  GGSTempoDepth(0);
  ASSERT_EQ(GGSPlay(1, 3, 500), 0);
  EXPECT_EQ(Peak(400), 0);
  EXPECT_GT(Peak(300), 500);
  GGSMasterVolume(-2500);  // volume 0
  Peak(50);
  EXPECT_EQ(Peak(200), 0);
  GGSMasterVolume(0);
  GGSStop();
  Peak(20);
  EXPECT_EQ(Peak(300), 0);
}

// At volume 100 a piano chord peaks at -18 dBFS or louder, near the level of
// wave music, while eight instruments playing chords at once stay under the
// mixer's full scale.
TEST_F(MidiModuleTest, MidiMusicIsHeardAtTheLevelOfWaveMusicWithoutClipping) {
  if (GGSSetDevice(-1, 0) != 0) GTEST_SKIP() << "no General MIDI SoundFont";
  // Piano, electric piano, guitar, bass, strings, choir, trumpet and flute.
  const std::vector<int> band = {0, 4, 24, 32, 48, 52, 56, 73};
  std::vector<soundtest::MidiNote> chord, arrangement;
  for (int key : {60, 64, 67}) {
    chord.push_back({key, 0, 1920});
    for (int channel = 0; channel < static_cast<int>(band.size()); ++channel)
      arrangement.push_back({key, 0, 1920, channel});
  }
  const soundtest::Bytes pianoFile = soundtest::MidiFile(chord);
  const soundtest::Bytes bandFile = soundtest::MidiFile(arrangement, band);
  ASSERT_EQ(GGSReadList(pianoFile.data(), static_cast<int>(pianoFile.size()), 1, 3), 0);
  ASSERT_EQ(GGSReadList(bandFile.data(), static_cast<int>(bandFile.size()), 1, 4), 0);
  GGSMasterVolume(0);
  ASSERT_EQ(GGSPlay(1, 3, 0), 0);
  EXPECT_GE(Peak(1000), 4096);
  ASSERT_EQ(GGSPlay(1, 4, 0), 0);
  EXPECT_LT(Peak(1000), 32767);
}

// The device's start opens nothing: the SoundFont loads once the game reads
// its first MIDI file (a game without MIDI music never loads it), beside
// the rest of the game's start; a BGM asked for meanwhile plays once it is
// loaded (on the headless clock, before the next mix).
TEST_F(MidiModuleTest, TheSoundFontLoadsWithTheFirstMidiFileRead) {
  if (GGSSetDevice(-1, 0) != 0) GTEST_SKIP() << "no General MIDI SoundFont";
  GGSMasterVolume(-1250);  // volume 50, set before the synthesiser exists
  EXPECT_EQ(Peak(100), 0);
  EXPECT_FALSE(platform::IsMidiSoundFontLoaded());
  const soundtest::Bytes midi = soundtest::MidiFile({{60, 0, 1920}});
  ASSERT_EQ(GGSReadList(midi.data(), static_cast<int>(midi.size()), 1, 3), 0);
  ASSERT_EQ(GGSPlay(1, 3, 0), 0);
  const int half = Peak(300);
  EXPECT_TRUE(platform::IsMidiSoundFontLoaded());
  ASSERT_EQ(GGSReadList(midi.data(), static_cast<int>(midi.size()), 1, 4), 0);
  GGSMasterVolume(0);
  ASSERT_EQ(GGSPlay(1, 4, 0), 0);
  const int full = Peak(300);
  // Amplitude goes with the square root of the volume: about 0.71 of full.
  // The second song sounds whole: the first one's stop cuts none of its notes.
  EXPECT_GT(full, 500);
  EXPECT_NEAR(static_cast<double>(half) / full, 0.71, 0.1);
  GGSFree();
  EXPECT_FALSE(platform::IsMidiSoundFontLoaded());
}

// Without a usable SoundFont file the device reports failure and no list
// is read; one log line says why. One that only fails to load, once a list
// is read, leaves its songs unable to play: a play asked for while it loads
// is taken and plays nothing, the next is refused; one line says why.
TEST_F(MidiModuleTest, AMissingOrBrokenSoundFontPlaysNothing) {
  const ScratchFolder folder;
  const soundtest::Bytes midi = soundtest::MidiFile({{60, 0, 1920}});
  const std::string header("RIFF\0\0\0\0sfbk", 12);
  const struct {
    std::string name, bytes;
    int device;
    std::string why;
  } cases[] = {{"absent.sf2", "", -1, "there is no such file"},
               {"empty.sf2", "", -1, "it is empty"},
               {"folder.sf2", "", -1, "it is a folder"},
               {"text.sf2", "not a soundfont at all", 0, ""},
               {"cut.sf2", header + "LIST", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    platform::SetMidiLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const std::filesystem::path path = folder.Path() / c.name;
    if (c.name == "empty.sf2" || !c.bytes.empty()) folder.Write(c.name, c.bytes);
    if (c.name == "folder.sf2") std::filesystem::create_directory(path);
    platform::SetMidiSoundFont(path.string());
    EXPECT_EQ(GGSSetDevice(-1, 0), c.device);
    EXPECT_EQ(GGSReadList(midi.data(), static_cast<int>(midi.size()), 1, 3), c.device);
    EXPECT_EQ(GGSPlay(1, 3, 0), c.device);
    EXPECT_EQ(Peak(200), 0);
    EXPECT_EQ(GGSPlay(1, 3, 0), -1);
    EXPECT_FALSE(platform::IsMidiSoundFontLoaded());
    GGSFree();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "SoundFont " + path.string() + " not loaded: ";
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    if (!c.why.empty()) {
      EXPECT_EQ(lines[0], prefix + c.why);
    }
  }
  platform::SetMidiLogSink({});
  platform::SetMidiSoundFont(platform::kGeneralMidiSoundFont);
}

TEST(MidiTempoMap, StartTicksFollowTheTempoChanges) {
  // 480 ticks per quarter at 120 bpm: 960 ticks per second until the song ends.
  const soundtest::Bytes midi = soundtest::MidiFile({{60, 0, 3840}});
  struct Case {
    int64_t ms;
    int tick;
  } cases[] = {{0, 0}, {-5, 0}, {500, 480}, {1000, 960}, {100000, 3840}};
  for (const Case& c : cases) EXPECT_EQ(platform::MidiTickAtMs(midi.data(), midi.size(), c.ms), c.tick) << c.ms;
  EXPECT_EQ(platform::MidiTickAtMs(midi.data() + 1, midi.size() - 1, 500), 0);
  EXPECT_EQ(platform::MidiTickAtMs(midi.data(), 20, 500), 0);  // cut inside the track
}

}  // namespace
