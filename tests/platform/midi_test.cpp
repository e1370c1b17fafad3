#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"
#include "support/MidiFloods.h"
#include "support/ScratchFolder.h"
#include "support/SoundFixtures.h"

namespace {

using soundtest::Bytes;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A piano note of 960 ticks (one second), and the end of a track.
const Bytes kNote = {0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x87, 0x40, 0x80, 0x3C, 0x00};
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// The headless mixer with the synthesiser joined, its log lines collected.
class MidiSynth : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(soundtest::StartCapturingHeadlessAudio());
    platform::SetMidiLogSink([this](const std::string& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    platform::EndMidi();
    platform::SetMidiLogSink({});
    platform::SetMidiSoundFont(platform::kGeneralMidiSoundFont);
    platform::EndAudio();
    platform::ResetHeadlessAudio();
  }
  static int Peak(uint32_t ms) { return soundtest::CapturedPeak(ms); }
  std::vector<std::string> lines_;
};

// What the synthesiser's player reads whole plays; what it would fail to read
// (and, looping, retry without end) is refused at open with one log line.
TEST_F(MidiSynth, SongsOpenOnlyWhenThePlayerReadsThemWhole) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  Bytes longerThanTheFile = soundtest::MidiFileOfTracks({Join({kNote, kEnd})});
  longerThanTheFile[21] += 10;
  Bytes lastEventPastItsLength = soundtest::MidiFileOfTracks({Join({kNote, kEnd})});
  lastEventPastItsLength[21] -= 2;
  Bytes smpte = whole;
  smpte[12] = 0xE7;
  Bytes longHeader = soundtest::MidiFileOfTracks({Join({kNote, kEnd})});
  longHeader[7] = 8;
  longHeader.insert(longHeader.begin() + 14, {0, 0});
  Bytes format3 = whole;
  format3[9] = 3;
  Bytes noTracks(whole.begin(), whole.begin() + 14);
  noTracks[11] = 0;
  Bytes moreTracksDeclared = whole;
  moreTracksDeclared[11] = 2;
  const std::vector<Bytes> many(128, Join({kNote, kEnd}));
  const Bytes pastItsTrackIntoTheNext =
      soundtest::MidiFileOfTracks({Join({kNote, {0x00, 0x90, 0x3C}}), Join({kNote, kEnd})});
  const struct {
    const char* name;
    Bytes file;
    bool opens;
  } cases[] = {
      {"a whole song", whole, true},
      {"running status",
       soundtest::MidiFileOfTracks({Join({{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x64, 0x87, 0x40, 0x80,
                                           0x3C, 0x00, 0x00, 0x40, 0x00},
                                          kEnd})}),
       true},
      // The player keeps the status of a meta event for a data byte after it.
      {"running status after a meta event",
       soundtest::MidiFileOfTracks({Join({{0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x01, 0x01, 'b'}, kNote, kEnd})}), true},
      {"no end-of-track event", soundtest::MidiFileOfTracks({kNote}), true},
      {"bytes after the end-of-track event", soundtest::MidiFileOfTracks({Join({kNote, kEnd, {0x00, 0x90}})}), true},
      {"a track length past the file's end", longerThanTheFile, true},
      {"the last event past its track's length", lastEventPastItsLength, true},
      {"two tracks", soundtest::MidiFileOfTracks({Join({kNote, kEnd}), Join({kNote, kEnd})}), true},
      {"a stray byte after a delta time", soundtest::MidiFileWithStrayByte(), false},
      {"cut inside its last event", Bytes(whole.begin(), whole.end() - 1), false},
      {"cut in half", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), false},
      {"a data byte without a running status", soundtest::MidiFileOfTracks({Join({{0x00, 0x3C, 0x64}, kEnd})}), false},
      {"an escape event", soundtest::MidiFileOfTracks({Join({{0x00, 0xF7, 0x01, 0x00}, kNote, kEnd})}), false},
      {"a system common status", soundtest::MidiFileOfTracks({Join({{0x00, 0xF1, 0x00}, kNote, kEnd})}), false},
      {"a tempo of two bytes", soundtest::MidiFileOfTracks({Join({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, kNote, kEnd})}),
       false},
      {"an end of track with a length", soundtest::MidiFileOfTracks({Join({kNote, {0x00, 0xFF, 0x2F, 0x01, 0x00}})}),
       false},
      {"a delta time of five bytes",
       soundtest::MidiFileOfTracks({Join({{0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64}, kEnd})}), false},
      {"SMPTE time", smpte, false},
      {"a header of 8 bytes", longHeader, false},
      {"format 3", format3, false},
      {"no tracks", noTracks, false},
      {"128 tracks", soundtest::MidiFileOfTracks(many), false},
      {"fewer tracks than declared", moreTracksDeclared, false},
      {"another chunk before the track",
       Join({Bytes(whole.begin(), whole.begin() + 14),
             {'X', 'F', 'I', 'H', 0, 0, 0, 1, 0},
             Bytes(whole.begin() + 14, whole.end())}),
       false},
      {"an event past its track into the next one", pastItsTrackIntoTheNext, false},
      {"not MIDI at all", Bytes(whole.begin() + 4, whole.end()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const int song = platform::OpenMidiSong(c.file.data(), c.file.size());
    if (!c.opens) {
      EXPECT_EQ(song, -1);
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0].rfind("MIDI data refused: ", 0), 0u) << lines_[0];
      continue;
    }
    ASSERT_GE(song, 0);
    ASSERT_TRUE(platform::PlayMidiSong(song, true));
    EXPECT_GT(Peak(300), 100);
    EXPECT_TRUE(platform::IsMidiSongPlaying(song));
    EXPECT_TRUE(lines_.empty()) << lines_[0];
    platform::StopMidiSong(song);
    platform::CloseMidiSong(song);
  }
}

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
  const struct {
    const char* name;
    Bytes file;
    int startTick;
    bool stopped;
  } cases[] = {
      {"100,000 notes at one instant", soundtest::MidiNoteFlood(), 0, true},
      {"4,000 notes a tick apart at 1 microsecond a beat", soundtest::MidiTempoFlood(), 0, true},
      {"sixteen busy channels", soundtest::MidiFileOfTracks(busy), 0, false},
      {"sixteen busy channels from the middle", soundtest::MidiFileOfTracks(busy), 28800, false},
  };
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const int song = platform::OpenMidiSong(c.file.data(), c.file.size());
    ASSERT_GE(song, 0);
    for (int play = 0; play < 2; ++play) {
      ASSERT_TRUE(platform::PlayMidiSongFrom(song, true, c.startTick));
      const int peak = Peak(100);
      EXPECT_NE(platform::IsMidiSongPlaying(song), c.stopped);
      if (!c.stopped) {
        EXPECT_GT(std::min(peak, Peak(300)), 100);
      }
      platform::StopMidiSong(song);
    }
    if (c.stopped) {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0], "MIDI song stopped: its events ask more of the synthesiser than it can play");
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

// A song starts with the controllers reset: what a stopped song left on its
// channels (expression and volume at 0) does not silence the next song.
TEST_F(MidiSynth, ASongStartsFromWhatTheSongBeforeLeftNothing) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  // Expression and volume at 0 on channel 0, then a long silence.
  const Bytes silencing = soundtest::MidiFileOfTracks({Join(
      {{0x00, 0xB0, 0x0B, 0x00, 0x00, 0xB0, 0x07, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x87, 0x40, 0x80, 0x3C, 0x00}, kEnd})});
  const Bytes note = soundtest::MidiFile({{60, 0, 960}});
  const int first = platform::OpenMidiSong(silencing.data(), silencing.size());
  const int second = platform::OpenMidiSong(note.data(), note.size());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(platform::PlayMidiSong(first, true));
  EXPECT_EQ(Peak(100), 0);
  platform::StopMidiSong(first);
  ASSERT_TRUE(platform::PlayMidiSong(second, true));
  EXPECT_GT(Peak(300), 100);
  platform::CloseMidiSong(first);
  platform::CloseMidiSong(second);
}

// A SoundFont gone by the time it loads: the synthesiser's complaints about
// it are one log line, and none of them reaches stderr.
TEST_F(MidiSynth, TheSynthesisersMessagesGoToTheLogAndNotToStderr) {
  const ScratchFolder folder;
  const std::filesystem::path soundFont = folder.Write("gone.sf2", std::string("RIFF\0\0\0\0sfbkLIST", 16));
  platform::SetMidiSoundFont(soundFont.string());
  ASSERT_TRUE(platform::StartMidi());
  std::filesystem::remove(soundFont);
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  const int song = platform::OpenMidiSong(whole.data(), whole.size());
  ASSERT_GE(song, 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::PlayMidiSong(song, true));
  EXPECT_FALSE(platform::PlayMidiSong(song, true));
  EXPECT_EQ(Peak(100), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("gone.sf2 not loaded: "), std::string::npos) << lines_[0];
}

}  // namespace
