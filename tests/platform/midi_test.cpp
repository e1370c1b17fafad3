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
#include "support/NonRegularFileCases.h"
#include "support/NonRegularFiles.h"
#include "support/ProcessState.h"
#include "support/ScratchFolder.h"
#include "support/SoundFixtures.h"
#include "support/SoundFontWriter.h"
#include "support/Unprivileged.h"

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
  // Without ticks no time passes: its first notes would sound for ever.
  Bytes noDivision = whole;
  noDivision[12] = noDivision[13] = 0;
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
      {"0 ticks a quarter note", noDivision, kRefusedAtOpen},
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

// With a SoundFont that fails to load: a song opened and asked for is
// taken, never sounds and stops playing once the load has failed; the next
// ask is refused.
void ExpectASongAskedForNeverSounds() {
  const Bytes chord = soundtest::MidiFile({{60, 0, 960}});
  const int song = platform::OpenMidiSong(chord.data(), chord.size());
  ASSERT_GE(song, 0);
  EXPECT_TRUE(platform::PlayMidiSong(song, true));
  EXPECT_EQ(soundtest::CapturedPeak(100), 0);
  EXPECT_FALSE(platform::IsMidiSongPlaying(song));
  EXPECT_FALSE(platform::PlayMidiSong(song, true));
}

// Nothing of the SoundFont is opened, and no thread made, until the game
// hands over a song. Then it loads on a thread of its own: every call
// answers, and a mix with no song to render goes by, while it is still
// being read; the end gives the load up at its next read and leaves no
// descriptor, thread or log line of it behind. (The bytes the process read
// tell how far the load went: a round counts when its calls are over
// before a quarter of the file is read, and a machine that starves this
// thread may let a load go further first: then another round.)
TEST_F(MidiSynth, TheSoundFontLoadsOnceASongIsOpenedAndIsGivenUpAtTheEnd) {
  const ScratchFolder folder;
  const std::filesystem::path soundFont = folder.Path() / "large.sf2";
  ASSERT_TRUE(soundtest::WriteSoundFont(soundFont, size_t{64} << 20));
  const auto size = static_cast<long long>(std::filesystem::file_size(soundFont));
  platform::SetMidiSoundFont(soundFont.string());
  const Bytes a = soundtest::MidiFile({{60, 0, 960}});
  const Bytes b = soundtest::MidiFile({{64, 0, 960}});
  const size_t threads = ThreadCount();
  bool heldInHand = false;
  for (int round = 0; round < 5 && !heldInHand; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(platform::StartMidi());
    Listen(50);
    EXPECT_TRUE(DescriptorsOn(soundFont).empty());
    EXPECT_EQ(ThreadCount(), threads);
    const long long opened = ProcNumber("io", "rchar: ");
    const int first = platform::OpenMidiSong(a.data(), a.size());
    const int second = platform::OpenMidiSong(b.data(), b.size());
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    std::vector<int> reading;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reading.empty() && std::chrono::steady_clock::now() < deadline) {
      reading = DescriptorsOn(soundFont);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(reading.size(), 1u) << "the loader never opened the SoundFont";
    Listen(50);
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
    platform::SetMidiTempo(1.0);
    heldInHand = DescriptorsOn(soundFont) == reading && ProcNumber("io", "rchar: ") - opened < size / 4;
    platform::EndMidi();
    if (heldInHand) {
      EXPECT_LT(ProcNumber("io", "rchar: ") - opened, size / 2) << "the end waited for the load";
    }
    EXPECT_TRUE(DescriptorsOn(soundFont).empty());
    EXPECT_TRUE(ThreadsComeDownTo(threads)) << ThreadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(lines_.empty()) << lines_[0];
  }
  EXPECT_TRUE(heldInHand) << "every round's load ended before its calls did";
}

// A SoundFont loaded and played leaves no thread behind at the end either.
TEST_F(MidiSynth, TheEndLeavesNoThreadOfTheMusicBehind) {
  const size_t threads = ThreadCount();
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const Bytes chord = soundtest::MidiFile({{60, 0, 960}, {64, 0, 960}});
  const int song = platform::OpenMidiSong(chord.data(), chord.size());
  ASSERT_TRUE(platform::PlayMidiSong(song, true));
  EXPECT_GT(Peak(300), 100);
  EXPECT_TRUE(platform::IsMidiSoundFontLoaded());
  platform::EndMidi();
  EXPECT_TRUE(ThreadsComeDownTo(threads)) << ThreadCount() << " threads, " << threads << " before";
}

// A SoundFont that cannot be one is refused by its directory entry, without
// ever being opened: a FIFO or a device there never holds the game up. One
// log line says why, and MIDI is off. One that turns into a FIFO after the
// start is refused by the loader, which opens it without waiting.
TEST_F(MidiSynth, AnUnusableSoundFontIsOneLogLineAndNeverWaitedFor) {
  const ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "default-GM.sf2";
  const std::string prefix = "SoundFont " + path.string() + " not loaded: ";
  const auto refused = [&](const std::string& why) {
    lines_.clear();
    platform::SetMidiSoundFont(path.string());
    EXPECT_FALSE(platform::StartMidi());
    ASSERT_EQ(lines_.size(), 1u);
    if (!why.empty()) {
      EXPECT_EQ(lines_[0], prefix + why);
    } else {
      EXPECT_EQ(lines_[0].rfind(prefix, 0), 0u) << lines_[0];
    }
  };
  {
    SCOPED_TRACE("missing");
    refused("there is no such file");
  }
  {
    SCOPED_TRACE("empty");
    folder.Write(path.filename(), "");
    refused("it is empty");
    std::filesystem::remove(path);
  }
  ForEachNonRegularFile(path, [&](NonRegularFile kind, const std::vector<std::filesystem::path>&) {
    refused(kind == NonRegularFile::Folder     ? "it is a folder"
            : kind == NonRegularFile::LinkLoop ? ""
                                               : "it is not a regular file");
  });
  {
    SCOPED_TRACE("unreadable");
    folder.Write(path.filename(), "RIFF");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    platform::SetMidiSoundFont(path.string());
    std::string line;
    const int code = RunWithoutPrivileges([&] {
      std::vector<std::string> seen;
      platform::SetMidiLogSink([&](const std::string& l) { seen.push_back(l); });
      const bool started = platform::StartMidi();
      return !started && seen.size() == 1 && seen[0].rfind(prefix + "it cannot be read: ", 0) == 0 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    std::filesystem::remove(path);
  }
  {
    SCOPED_TRACE("a FIFO once started");
    lines_.clear();
    ASSERT_TRUE(soundtest::WriteSoundFont(path, 4096));
    platform::SetMidiSoundFont(path.string());
    ASSERT_TRUE(platform::StartMidi());
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const FifoWaitGuard guard({path});
    ExpectASongAskedForNeverSounds();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], prefix + "it is not a regular file");
    platform::EndMidi();
  }
}

// Once the SoundFont is loaded, a song played from its start is heard from
// its first sample in the render after the ask, at the sizes SDL and the
// game render: the song before it sounds up to that render, and no render
// between the two is silent. A song started from a position, which the
// loader makes ready, has the one it replaces sound on until it is heard.
// A stop silences at once.
TEST_F(MidiSynth, ASongChangeIsHeardFromTheNextRenderWithoutSilence) {
  if (!platform::StartMidi()) GTEST_SKIP() << "no General MIDI SoundFont";
  const Bytes a = soundtest::MidiFile({{60, 0, 9600}, {64, 0, 9600}, {67, 0, 9600}});
  // Struck again every half second, so that a start from a position hears it.
  std::vector<soundtest::MidiNote> chords;
  for (int at = 0; at < 9600; at += 480)
    for (int key : {62, 65, 69}) chords.push_back({key, at, 480});
  const Bytes b = soundtest::MidiFile(chords, {48});
  const int first = platform::OpenMidiSong(a.data(), a.size());
  const int second = platform::OpenMidiSong(b.data(), b.size());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const std::vector<int16_t> opening = soundtest::MixedLikeThePlayer(soundtest::RenderWithLibraryPlayer(b, 4410, true));
  // What the audio thread's renders of these sizes make next (the headless
  // clock, which lets the loader finish first, left out).
  const auto renders = [](const std::vector<int>& sizes, int frames) {
    std::vector<int16_t> heard;
    std::vector<int16_t> out;
    for (size_t r = 0; static_cast<int>(heard.size()) < 2 * frames; ++r) {
      const int n = sizes[r % sizes.size()];
      out.assign(2 * static_cast<size_t>(n), 0);
      platform::MixAudio(out.data(), n);
      EXPECT_GT(soundtest::PeakOf(out), 100) << "a silent render of " << n << " frames";
      heard.insert(heard.end(), out.begin(), out.end());
    }
    heard.resize(2 * static_cast<size_t>(frames));
    return heard;
  };
  for (const std::vector<int>& sizes : {std::vector<int>{1024}, std::vector<int>{705, 706}}) {
    SCOPED_TRACE("renders of " + std::to_string(sizes[0]) + " frames");
    ASSERT_TRUE(platform::PlayMidiSong(first, true));
    ASSERT_GT(Peak(300), 100);
    ASSERT_TRUE(platform::PlayMidiSong(second, true));
    EXPECT_EQ(soundtest::SampleDifference(renders(sizes, 4410), opening), "");
    Drain();
    ASSERT_TRUE(platform::PlayMidiSong(first, true));
    ASSERT_GT(Peak(300), 100);
    ASSERT_TRUE(platform::PlayMidiSongFrom(second, true, 2000));
    renders(sizes, 8820);
    EXPECT_TRUE(platform::IsMidiSongPlaying(second));
    Drain();
  }
  ASSERT_TRUE(platform::PlayMidiSong(first, true));
  ASSERT_GT(Peak(300), 100);
  ASSERT_TRUE(platform::PlayMidiSongFrom(second, true, 2000));
  platform::StopMidiSong(second);
  std::vector<int16_t> out(2048);
  platform::MixAudio(out.data(), 1024);
  EXPECT_EQ(soundtest::PeakOf(out), 0);
  EXPECT_TRUE(lines_.empty()) << lines_[0];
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
  ExpectASongAskedForNeverSounds();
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
