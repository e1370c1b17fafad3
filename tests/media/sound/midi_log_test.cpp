#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "platform/midi/Midi.h"

namespace {

// The MIDI synthesiser plays into the sound layer's mixer and tells its
// troubles to the media layer's log.
class MidiLog : public SoundTest {
 protected:
  void TearDown() override {
    platform::EndMidi();
    SoundTest::TearDown();
  }
};

// A damaged file the synthesiser's player would not read whole: it never
// plays, the mixer renders on, and the log has one line about it while
// stderr has nothing.
TEST_F(MidiLog, ADamagedMidiFileIsOneLogLineAndPlaysNothing) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const soundtest::Bytes damaged = soundtest::MidiFileWithStrayByte();
  const size_t logged = log_->Read().size();
  testing::internal::CaptureStderr();
  const int song = platform::OpenMidiSong(damaged.data(), damaged.size());
  platform::PlayMidiSong(song, true);
  const std::vector<int16_t> sound = Play(1000);
  EXPECT_FALSE(platform::IsMidiSongPlaying(song));
  EXPECT_EQ(sound.size(), 2u * 44100);
  EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string added = log_->Read().substr(logged);
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
  EXPECT_NE(added.find("MIDI data refused: track 1: "), std::string::npos) << added;
}

}  // namespace
