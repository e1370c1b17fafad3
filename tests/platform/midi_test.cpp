#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MidiSynthFixture.h"
#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"
#include "support/MidiFloods.h"
#include "support/MidiReference.h"
#include "support/MidiSongs.h"
#include "support/ScratchFolder.h"
#include "support/SoundFixtures.h"

namespace {

using miditest::Join;
using miditest::kEnd;
using miditest::kNote;
using miditest::MidiSynth;
using soundtest::Bytes;
using soundtest::MidiTrack;

// What the synthesiser library's player reads whole plays; what it would
// not is refused with one log line: at open when the header is wrong, else
// once the loader has read its tracks (then it never plays).
TEST_F(MidiSynth, SongsPlayOnlyWhenThePlayerReadsThemWhole) {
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
  enum Outcome { kPlays, kRefusedAtOpen, kRefusedWhenRead };
  const struct {
    const char* name;
    Bytes file;
    Outcome outcome;
  } cases[] = {
      {"a whole song", whole, kPlays},
      {"running status",
       soundtest::MidiFileOfTracks({Join({{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x00, 0x40, 0x64, 0x87, 0x40, 0x80,
                                           0x3C, 0x00, 0x00, 0x40, 0x00},
                                          kEnd})}),
       kPlays},
      // The player keeps the status of a meta event for a data byte after it.
      {"running status after a meta event",
       soundtest::MidiFileOfTracks({Join({{0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x01, 0x01, 'b'}, kNote, kEnd})}),
       kPlays},
      {"no end-of-track event", soundtest::MidiFileOfTracks({kNote}), kPlays},
      {"bytes after the end-of-track event", soundtest::MidiFileOfTracks({Join({kNote, kEnd, {0x00, 0x90}})}), kPlays},
      {"a track length past the file's end", longerThanTheFile, kPlays},
      {"the last event past its track's length", lastEventPastItsLength, kPlays},
      {"two tracks", soundtest::MidiFileOfTracks({Join({kNote, kEnd}), Join({kNote, kEnd})}), kPlays},
      {"a stray byte after a delta time", soundtest::MidiFileWithStrayByte(), kRefusedWhenRead},
      {"cut inside its last event", Bytes(whole.begin(), whole.end() - 1), kRefusedWhenRead},
      {"cut in half", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), kRefusedWhenRead},
      {"a data byte without a running status", soundtest::MidiFileOfTracks({Join({{0x00, 0x3C, 0x64}, kEnd})}),
       kRefusedWhenRead},
      {"an escape event", soundtest::MidiFileOfTracks({Join({{0x00, 0xF7, 0x01, 0x00}, kNote, kEnd})}),
       kRefusedWhenRead},
      {"a system common status", soundtest::MidiFileOfTracks({Join({{0x00, 0xF1, 0x00}, kNote, kEnd})}),
       kRefusedWhenRead},
      {"a tempo of two bytes", soundtest::MidiFileOfTracks({Join({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, kNote, kEnd})}),
       kRefusedWhenRead},
      {"an end of track with a length", soundtest::MidiFileOfTracks({Join({kNote, {0x00, 0xFF, 0x2F, 0x01, 0x00}})}),
       kRefusedWhenRead},
      {"a delta time of five bytes",
       soundtest::MidiFileOfTracks({Join({{0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64}, kEnd})}), kRefusedWhenRead},
      {"SMPTE time", smpte, kRefusedAtOpen},
      {"a header of 8 bytes", longHeader, kRefusedAtOpen},
      {"format 3", format3, kRefusedAtOpen},
      {"no tracks", noTracks, kRefusedAtOpen},
      {"128 tracks", soundtest::MidiFileOfTracks(many), kRefusedAtOpen},
      {"fewer tracks than declared", moreTracksDeclared, kRefusedWhenRead},
      {"another chunk before the track",
       Join({Bytes(whole.begin(), whole.begin() + 14),
             {'X', 'F', 'I', 'H', 0, 0, 0, 1, 0},
             Bytes(whole.begin() + 14, whole.end())}),
       kRefusedWhenRead},
      {"an event past its track into the next one", pastItsTrackIntoTheNext, kRefusedWhenRead},
      {"not MIDI at all", Bytes(whole.begin() + 4, whole.end()), kRefusedAtOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const int song = platform::OpenMidiSong(c.file.data(), c.file.size());
    if (c.outcome == kRefusedAtOpen) {
      EXPECT_EQ(song, -1);
    } else {
      ASSERT_GE(song, 0);
      // Asked for before its tracks are read, it is playing until they are.
      ASSERT_TRUE(platform::PlayMidiSong(song, true));
      EXPECT_TRUE(platform::IsMidiSongPlaying(song));
      const int peak = Peak(300);
      EXPECT_EQ(platform::IsMidiSongPlaying(song), c.outcome == kPlays);
      EXPECT_EQ(platform::PlayMidiSong(song, true), c.outcome == kPlays);
      if (c.outcome == kPlays) {
        EXPECT_GT(peak, 100);
        EXPECT_TRUE(lines_.empty()) << lines_[0];
      } else {
        EXPECT_EQ(peak, 0);
      }
      platform::CloseMidiSong(song);
    }
    if (c.outcome != kPlays) {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0].rfind("MIDI data refused: ", 0), 0u) << lines_[0];
    }
  }
}

// A song that plays alone starts from the synthesiser's start state: what
// a song before it set (programs, banks, the drum set, tunings, the bend
// range, controllers) is not heard, and it renders sample for sample as at
// its first play on a fresh synthesiser, and again when it is played again.
TEST_F(MidiSynth, ASongStartsFromWhatTheSongBeforeLeftNothing) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  // Chords on the channels the songs below change, drums on channel 9, and
  // a bend on channel 2 without a bend range of its own.
  MidiTrack probe;
  for (int channel : {0, 2, 3, 4, 5, 8})
    for (int key : {60, 64, 67}) probe.Note(0, channel, key, 90);
  probe.Note(0, 9, 38, 100).Note(0, 9, 42, 100).Event(240, {0xE2, 0x00, 0x60});
  const Bytes probeSong = soundtest::MidiFileOfTracks({probe.Done()});
  const auto changer = [](MidiTrack track) {
    return soundtest::MidiFileOfTracks({track.Note(0, 0, 50, 80).Note(960, 0, 50, 0).Done()});
  };
  const struct {
    const char* name;
    Bytes song;
  } before[] = {
      {"programs", changer(MidiTrack().Program(0, 0, 40).Program(0, 3, 73))},
      {"a bank", changer(MidiTrack().Cc(0, 8, 0, 8).Program(0, 8, 4))},
      {"the drum set", changer(MidiTrack().Program(0, 9, 25).Cc(0, 9, 0, 127))},
      {"the bend range", changer(MidiTrack().Cc(0, 2, 101, 0).Cc(0, 2, 100, 0).Cc(0, 2, 6, 12))},
      {"fine and coarse tuning", changer(MidiTrack()
                                             .Cc(0, 3, 101, 0)
                                             .Cc(0, 3, 100, 1)
                                             .Cc(0, 3, 6, 90)
                                             .Cc(0, 4, 101, 0)
                                             .Cc(0, 4, 100, 2)
                                             .Cc(0, 4, 6, 70))},
      {"a SoundFont parameter", changer(MidiTrack().Cc(0, 5, 99, 120).Cc(0, 5, 98, 8).Cc(0, 5, 6, 40))},
      {"controllers", changer(MidiTrack()
                                  .Cc(0, 0, 7, 0)
                                  .Cc(0, 2, 11, 0)
                                  .Cc(0, 3, 1, 127)
                                  .Cc(0, 4, 10, 0)
                                  .Cc(0, 5, 64, 127)
                                  .Event(0, {0xE8, 0x00, 0x00}))},
  };
  const int song = platform::OpenMidiSong(probeSong.data(), probeSong.size());
  ASSERT_GE(song, 0);
  Drain();
  ASSERT_TRUE(platform::PlayMidiSong(song, true));
  const std::vector<int16_t> first = Listen(700);
  ASSERT_GT(soundtest::PeakOf(first), 1000);
  ASSERT_EQ(soundtest::SampleDifference(first, soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(
                                                   probeSong, 700 * 441 / 10, true))),
            "");
  for (const auto& b : before) {
    SCOPED_TRACE(b.name);
    const int other = platform::OpenMidiSong(b.song.data(), b.song.size());
    ASSERT_TRUE(platform::PlayMidiSong(other, true));
    Listen(200);
    platform::StopMidiSong(other);
    platform::CloseMidiSong(other);
    ASSERT_TRUE(platform::PlayMidiSong(song, true));
    EXPECT_EQ(soundtest::SampleDifference(Listen(700), first), "");
  }
  SCOPED_TRACE("played again");
  ASSERT_TRUE(platform::PlayMidiSong(song, true));
  EXPECT_EQ(soundtest::SampleDifference(Listen(700), first), "");
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

// A start from the middle of a song hands the synthesiser the state the
// events before it leave, and sounds as that state and the rest of the
// song do: as the library's own player plays a song that sets that state
// at once and holds the rest. Programs with their banks, the drum set,
// bend ranges and bends, tunings, a SoundFont parameter, controllers and a
// held pedal, a reset of all controllers, a General MIDI reset and a tempo
// change, all before the start; a note held over it stays silent.
TEST_F(MidiSynth, AStartFromAPositionSoundsAsTheStateTheSongLeftThere) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  constexpr int kStart = 1920;  // 2 s: two beats at 0.6 s, two at 0.4 s
  // The state, in the order both songs set it.
  const auto setUp = [](MidiTrack& t, uint32_t step) {
    t.Cc(step, 0, 7, 20)  // gone with the reset below
        .Event(step, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .Program(step, 0, 48)
        .Cc(step, 1, 0, 8)
        .Program(step, 1, 4)
        .Cc(step, 2, 101, 0)
        .Cc(step, 2, 100, 0)
        .Cc(step, 2, 6, 12)
        .Event(step, {0xE2, 0x00, 0x30})
        .Cc(step, 3, 101, 0)
        .Cc(step, 3, 100, 1)
        .Cc(step, 3, 38, 20)
        .Cc(step, 3, 6, 80)
        .Cc(step, 3, 100, 2)
        .Cc(step, 3, 6, 60)
        .Cc(step, 4, 99, 120)
        .Cc(step, 4, 98, 8)
        .Cc(step, 4, 6, 50)
        .Cc(step, 5, 7, 70)
        .Cc(step, 5, 10, 20)
        .Cc(step, 5, 11, 90)
        .Cc(step, 5, 64, 127)
        .Cc(step, 6, 1, 100)
        .Cc(step, 6, 7, 60)
        .Cc(step, 6, 121, 0)
        .Cc(step, 6, 11, 50)
        .Program(step, 9, 25);
  };
  // Notes from one tick after the position the player seeks to (one before
  // the start) on, and a bend.
  const auto play = [](MidiTrack& t, uint32_t first) {
    for (int channel : {0, 1, 2, 3, 4, 5, 6}) t.Note(channel == 0 ? first : 0, channel, 60 + channel, 90);
    t.Note(0, 9, 36, 100).Note(0, 9, 42, 100).Event(230, {0xE2, 0x00, 0x50});
    for (int channel : {0, 1, 2, 3, 4, 5, 6}) t.Note(channel == 0 ? 250 : 0, channel, 60 + channel, 0);
  };
  MidiTrack songTempo;
  songTempo.Event(0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}).Event(kStart / 2, {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80});
  MidiTrack songState;
  songState.Note(10, 7, 50, 90);  // held over the start
  setUp(songState, 20);
  MidiTrack songNotes;
  play(songNotes, kStart + 10);
  const Bytes song = soundtest::MidiFileOfTracks({songTempo.Done(), songState.Done(), songNotes.Done()});

  MidiTrack refTempo;
  refTempo.Event(0, {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80});
  MidiTrack refState;
  setUp(refState, 0);
  MidiTrack refNotes;
  play(refNotes, 11);
  const Bytes reference = soundtest::MidiFileOfTracks({refTempo.Done(), refState.Done(), refNotes.Done()});

  const int id = platform::OpenMidiSong(song.data(), song.size());
  ASSERT_GE(id, 0);
  Drain();
  ASSERT_TRUE(platform::PlayMidiSongFrom(id, false, 2000));
  const std::vector<int16_t> heard = Listen(1200);
  EXPECT_GT(soundtest::PeakOf(heard), 1000);
  EXPECT_EQ(soundtest::SampleDifference(heard, soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(
                                                   reference, 1200 * 441 / 10, false))),
            "");
  EXPECT_TRUE(lines_.empty()) << lines_[0];
}

// Songs up to the largest a song may have play, a 10 MB one too, from its
// start and from a position late in it; a file over that is refused at open
// with one log line.
TEST_F(MidiSynth, SongsUpToTheLargestASongMayHavePlay) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  // Sixteen channels with an expression change at every tick: 61 KB a second.
  Bytes large = soundtest::MidiHeldNotesWithExpression(175, 1);
  ASSERT_GT(large.size(), 10u << 20);
  ASSERT_LT(large.size(), platform::kMaxMidiFileBytes);
  const int song = platform::OpenMidiSong(large.data(), large.size());
  ASSERT_GE(song, 0);
  for (const int64_t startMs : {0, 160000}) {
    SCOPED_TRACE(startMs);
    ASSERT_TRUE(platform::PlayMidiSongFrom(song, true, startMs));
    EXPECT_GT(Peak(500), 1000);
    EXPECT_TRUE(platform::IsMidiSongPlaying(song));
  }
  platform::CloseMidiSong(song);
  EXPECT_TRUE(lines_.empty()) << lines_[0];
  large.resize(platform::kMaxMidiFileBytes + 1);
  EXPECT_EQ(platform::OpenMidiSong(large.data(), large.size()), -1);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "MIDI data refused: 16777217 bytes, more than the 16 MiB a song may have");
}

// The SoundFont loads on a thread of the MIDI music's own, from the start.
// Held back there (its file a FIFO that gives the start its header, then
// nothing until the test lets it), every call answers at once, and as the
// songs will go: asked for, a song is playing until it is stopped or
// another is asked for. Then the load fails: the song playing stops, one
// log line says why, and no song plays.
TEST_F(MidiSynth, EveryCallAnswersAtOnceWhileTheSoundFontLoads) {
  const ScratchFolder folder;
  const std::filesystem::path soundFont = folder.Path() / "held.sf2";
  ASSERT_EQ(mkfifo(soundFont.c_str(), 0600), 0);
  platform::SetMidiSoundFont(soundFont.string());
  // Gives the start's look at the header its bytes; then lets the loader's
  // reads go, when the test says or by a deadline that only a call waiting
  // for the load would reach.
  std::atomic<bool> release{false}, released{false}, releasedLate{false};
  std::thread releaser([&] {
    const int header = open(soundFont.c_str(), O_WRONLY);
    if (header >= 0) {
      (void)!write(header, "RIFF\0\0\0\0sfbk", 12);
      close(header);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released) {
      if (!release && std::chrono::steady_clock::now() > deadline) releasedLate = true;
      if (release || releasedLate) {
        // A reader waiting: give it an end of file at once.
        const int fd = open(soundFont.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_TRUE(platform::StartMidi());
  const Bytes a = soundtest::MidiFile({{60, 0, 960}});
  const Bytes b = soundtest::MidiFile({{64, 0, 960}});
  const int first = platform::OpenMidiSong(a.data(), a.size());
  const int second = platform::OpenMidiSong(b.data(), b.size());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(platform::PlayMidiSong(first, true));
  EXPECT_TRUE(platform::IsMidiSongPlaying(first));
  platform::SetMidiVolume(0.5);
  platform::SetMidiTempo(1.5);
  EXPECT_TRUE(platform::PlayMidiSongFrom(second, false, 500));
  EXPECT_FALSE(platform::IsMidiSongPlaying(first));
  EXPECT_TRUE(platform::IsMidiSongPlaying(second));
  platform::StopMidiSong(second);
  EXPECT_FALSE(platform::IsMidiSongPlaying(second));
  EXPECT_TRUE(platform::PlayMidiSong(first, true));
  EXPECT_FALSE(platform::IsMidiSoundFontLoaded());
  const bool heldBack = !releasedLate;
  release = true;
  EXPECT_EQ(Peak(100), 0);
  released = true;
  releaser.join();
  EXPECT_TRUE(heldBack) << "a call waited for the SoundFont";
  EXPECT_FALSE(platform::IsMidiSongPlaying(first));
  EXPECT_FALSE(platform::PlayMidiSong(second, true));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("held.sf2 not loaded"), std::string::npos) << lines_[0];
}

// A SoundFont that fails to load (off the game's thread, from the start):
// a song asked for meanwhile never sounds, the next ask is refused, and the
// synthesiser's complaints about it are one log line, none of them on
// stderr.
TEST_F(MidiSynth, TheSynthesisersMessagesGoToTheLogAndNotToStderr) {
  const ScratchFolder folder;
  const std::filesystem::path soundFont = folder.Write("cut.sf2", std::string("RIFF\0\0\0\0sfbkLIST", 16));
  platform::SetMidiSoundFont(soundFont.string());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(platform::StartMidi());
  const Bytes whole = soundtest::MidiFile({{60, 0, 960}});
  const int song = platform::OpenMidiSong(whole.data(), whole.size());
  ASSERT_GE(song, 0);
  EXPECT_TRUE(platform::PlayMidiSong(song, true));
  EXPECT_EQ(Peak(100), 0);
  EXPECT_FALSE(platform::IsMidiSongPlaying(song));
  EXPECT_FALSE(platform::PlayMidiSong(song, true));
  EXPECT_FALSE(platform::IsMidiSoundFontLoaded());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("cut.sf2 not loaded: "), std::string::npos) << lines_[0];
}

// Through SDL's audio thread (its disk driver, which plays in real time into
// a file): a song asked for as the SoundFont starts loading is playing from
// the ask on and is heard once the SoundFont is loaded.
TEST(MidiOnSdlAudio, ASongAskedForWhileTheSoundFontLoadsIsHeardOnceItIsLoaded) {
  const ScratchFolder folder;
  const std::filesystem::path output = folder.Path() / "output.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  platform::SetBackend(platform::Backend::Sdl);
  struct Restore {
    ~Restore() {
      platform::EndMidi();
      platform::EndAudio();
      platform::SetBackend(platform::Backend::Headless);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
  } restore;
  ASSERT_TRUE(platform::StartAudio());
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  // A chord struck at once and held for two seconds.
  const Bytes chord = soundtest::MidiFile({{60, 0, 1920}, {64, 0, 1920}, {67, 0, 1920}});
  const int song = platform::OpenMidiSong(chord.data(), chord.size());
  ASSERT_GE(song, 0);
  ASSERT_TRUE(platform::PlayMidiSong(song, false));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!platform::IsMidiSoundFontLoaded() && std::chrono::steady_clock::now() < deadline) {
    EXPECT_TRUE(platform::IsMidiSongPlaying(song));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(platform::IsMidiSoundFontLoaded());
  // Half a second more of the audio thread's output, however busy the
  // machine is.
  const auto written = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(output, error);
    return error ? uintmax_t{0} : size;
  };
  const uintmax_t loaded = written();
  while (written() < loaded + 44100 * 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(platform::IsMidiSongPlaying(song));
  platform::EndMidi();
  platform::EndAudio();
  std::ifstream file(output, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  EXPECT_GT(soundtest::PeakOf(samples), 1000);
}

}  // namespace
