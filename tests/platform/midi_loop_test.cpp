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

// A song of exactly one second (960 ticks at 120 bpm) that sets another
// program, volume and bend on channel 0 halfway and strikes a cymbal and a
// note there on its last tick.
void SetTheEnd(MidiTrack& track) { track.Program(0, 0, 19).Cc(0, 0, 7, 30).Event(0, {0xE0, 0x00, 0x30}); }
void Strike(MidiTrack& track, uint32_t delta) { track.Note(delta, 9, 49, 110).Note(0, 0, 72, 100); }
Bytes EndsOnAStroke() {
  MidiTrack track;
  track.Note(0, 0, 60, 100).Note(0, 0, 64, 100).Note(0, 0, 67, 100);
  track.Note(480, 0, 60, 0).Note(0, 0, 64, 0).Note(0, 0, 67, 0);
  SetTheEnd(track);
  Strike(track, 480);
  return soundtest::MidiFileOfTracks({track.Done()});
}

// A start at the song's end or past it leaves nothing of the song to play:
// looping, it sounds as the song played from its start, from the first
// frame; once, it ends at once without a sound. A start just before the
// end plays what is left: the state there, and the stroke as the player
// meets it, two ticks after the tick before the start.
TEST_F(MidiSynth, AStartAtOrPastASongsEndLeavesNothingOfItToPlay) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const Bytes song = EndsOnAStroke();
  MidiTrack rest;
  SetTheEnd(rest);
  Strike(rest, 2);
  constexpr uint32_t kMs = 2500;  // the start and two plays more
  constexpr int kFrames = kMs * 441 / 10;
  const std::vector<int16_t> fromItsStart =
      soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(song, kFrames, true));
  const std::vector<int16_t> theRest = soundtest::MixedLikeThePlayer(
      soundtest::RenderWithLibraryPlayer(soundtest::MidiFileOfTracks({rest.Done()}), kFrames, false));
  enum Outcome { kFromItsStart, kNothing, kTheRest, kTheRestAndAgain };
  const struct {
    const char* name;
    int64_t startMs;
    bool looping;
    Outcome outcome;
  } cases[] = {
      {"at its end, looping", 1000, true, kFromItsStart},
      {"past its end, looping", 100000000, true, kFromItsStart},
      {"at the latest start, looping", 2147483647, true, kFromItsStart},
      {"at its end, once", 1000, false, kNothing},
      {"past its end, once", 100000000, false, kNothing},
      {"at the latest start, once", 2147483647, false, kNothing},
      {"just before its end, once", 999, false, kTheRest},
      {"just before its end, looping", 999, true, kTheRestAndAgain},
  };
  const int id = platform::OpenMidiSong(song.data(), song.size());
  ASSERT_GE(id, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drain();
    ASSERT_TRUE(platform::PlayMidiSongFrom(id, c.looping, c.startMs));
    const std::vector<int16_t> heard = Listen(kMs);
    switch (c.outcome) {
      case kFromItsStart: EXPECT_EQ(soundtest::SampleDifference(heard, fromItsStart), ""); break;
      case kNothing: EXPECT_EQ(soundtest::PeakOf(heard), 0); break;
      case kTheRest: EXPECT_EQ(soundtest::SampleDifference(heard, theRest), ""); break;
      case kTheRestAndAgain:
        EXPECT_GT(soundtest::PeakOf(heard), 1000);
        EXPECT_NE(soundtest::SampleDifference(heard, fromItsStart), "");
        break;
    }
    EXPECT_EQ(platform::IsMidiSongPlaying(id), c.looping);
    platform::StopMidiSong(id);
  }
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

}  // namespace
