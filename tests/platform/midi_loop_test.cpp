#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "MidiSynthFixture.h"
#include "platform/midi/Midi.h"
#include "support/MidiReference.h"
#include "support/MidiSongs.h"
#include "support/SoundFixtures.h"

namespace {

using miditest::MidiSynth;
using soundtest::Bytes;
using soundtest::MidiTrack;

// A piano note and a string note held by `pedals` pressed after them and
// never let go, so that they sound over the song's end, and a piano note
// struck and let go under the pedals: a song of 0.3 s (480 ticks a beat at
// 120 bpm).
Bytes PedalOverTheEnd(std::initializer_list<int> pedals) {
  MidiTrack track;
  track.Program(0, 0, 0).Program(0, 1, 48).Note(0, 0, 60, 100).Note(0, 1, 55, 90);
  for (int pedal : pedals) track.Cc(10, 0, pedal, 127).Cc(0, 1, pedal, 127);
  track.Note(100, 0, 60, 0).Note(0, 1, 55, 0).Note(50, 0, 64, 100).Note(100, 0, 64, 0).Event(30, {0xE1, 0x00, 0x50});
  return soundtest::MidiFileOfTracks({track.Done()});
}

// Over a dozen ends, a song with its pedals held over its end sounds as the
// library's own player plays it, looping or once: looping, the player only
// resets the synthesiser at each end, which leaves the held notes sounding
// on; at the last end it lets go of the pedals.
TEST_F(MidiSynth, PedalsHeldOverASongsEndSoundAsTheLibrarysPlayerHasThem) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const struct {
    const char* name;
    Bytes song;
  } songs[] = {
      {"no pedal", PedalOverTheEnd({})},
      {"sustain", PedalOverTheEnd({64})},
      {"sostenuto", PedalOverTheEnd({66})},
      {"both", PedalOverTheEnd({64, 66})},
  };
  constexpr uint32_t kMs = 4000;  // some thirteen plays
  for (const auto& s : songs)
    for (const bool looping : {true, false}) {
      SCOPED_TRACE(testing::Message() << s.name << (looping ? ", looping" : ", once"));
      const int song = platform::OpenMidiSong(s.song.data(), s.song.size());
      ASSERT_GE(song, 0);
      Drain();
      ASSERT_TRUE(platform::PlayMidiSong(song, looping));
      const std::vector<int16_t> heard = Listen(kMs);
      EXPECT_GT(soundtest::PeakOf(heard), 1000);
      EXPECT_EQ(soundtest::SampleDifference(heard, soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(
                                                       s.song, kMs * 441 / 10, looping))),
                "");
      platform::CloseMidiSong(song);
    }
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

}  // namespace
