#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SoundManagerFixture.h"

namespace {

using namespace soundmanagertest;

// "f<i>.wav", one of many different files.
std::string NumberedFile(int i) { return std::string("f").append(std::to_string(i)).append(".wav"); }

TEST_F(SoundManagerTest, MidiTempoIsSentAtStartAndAgainOnlyAtTheTwentiethUpdateOfALongFade) {
  UseLoggingMidiModule();
  struct Case {
    int frequency, fade;
    std::string tempo;
    bool resent;
  } cases[] = {{150, 30, "Tempo 25", true}, {50, 5, "Tempo -100", false}};
  for (const Case& c : cases) {
    SetUp();
    UseLoggingMidiModule();
    MidiEntry(1, c.frequency);
    PlaySoundChannel(0, 1, c.fade, 0);
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0], "Volume -2500");
    EXPECT_EQ(gCalls[1], c.tempo);
    EXPECT_EQ(gCalls[2], "Play 2 0");
    for (int update = 1; update <= 19; ++update) UpdateSounds();
    EXPECT_EQ(TempoCalls(), 1);
    for (int update = 20; update <= 40; ++update) UpdateSounds();
    EXPECT_EQ(TempoCalls(), c.resent ? 2 : 1) << c.frequency;
    if (c.resent) {
      EXPECT_EQ(gCalls.back(), "Volume 0");  // the fade reached full volume
    }
  }
}

TEST_F(SoundManagerTest, MidiFadeOutStopsTheLibraryAtTheEnd) {
  UseLoggingMidiModule();
  MidiEntry(1, 100);
  PlaySoundChannel(0, 1, 0, 0);
  UpdateSounds();
  UpdateSounds();
  gCalls.clear();
  PlaySoundChannel(0, -1, 1, 0);
  EXPECT_EQ(gCurrentBgm, -1);
  for (int i = 0; i < 3; ++i) UpdateSounds();
  const std::vector<std::string> expected = {"Volume 0", "Volume -1250", "Volume -2500", "Stop"};
  EXPECT_EQ(gCalls, expected);
  // The same entry twice does nothing the second time.
  PlaySoundChannel(0, 1, 30, 0);
  const size_t calls = gCalls.size();
  PlaySoundChannel(0, 1, 30, 0);
  EXPECT_EQ(gCalls.size(), calls);
}

TEST_F(SoundManagerTest, MissingMidiLibraryShowsOneBoxAndEveryWrapperAnswersItsFixedValue) {
  platform::WithdrawModule(platform::kMidiModuleName);
  EXPECT_EQ(GGSSetDevice(-1, 0), -1);
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("GuruGuruSMF.dll\x82\xAA\x83\x8D\x81[\x83h"), std::string::npos);
  EXPECT_NE(boxes[0].text.find("\\GuruGuruSMF.dll\n\nMIDI"), std::string::npos);
  EXPECT_EQ(boxes[0].caption, "\x83G\x83\x89\x81[");
  EXPECT_EQ(GGSLoadFile(0, 0), -1);
  EXPECT_EQ(GGSReadMemory(0, 0, 0), -1);
  EXPECT_EQ(GGSAddList(0, 0, 0), -1);
  EXPECT_EQ(GGSReadList(nullptr, 0, 1, 1), -1);
  EXPECT_STREQ(GGSViewList(), "");
  EXPECT_EQ(GGSPlay(1, 1, 0), -1);
  EXPECT_EQ(GGSGetSMFDatas(0, 0), -1);
  EXPECT_EQ(GGSGetStatus(0), -1);
  GGSStop();
  GGSMasterVolume(0);
  GGSTempoDepth(0);
  GGSFree();
  EXPECT_FALSE(IsMidiLibraryLoaded());
}

TEST_F(SoundManagerTest, ALibraryWithoutPlayStillTakesTheOtherCalls) {
  platform::RegisterModule(platform::kMidiModuleName,
                           {{"GGSSetDevice", Proc(&SetDevice)}, {"GGSTempoDepth", Proc(&TempoDepth)}});
  // Any folder and any case name the module.
  EXPECT_EQ(GGSSetDevice(-1, 0), 0);
  EXPECT_EQ(GGSPlay(1, 1, 0), -1);
  GGSTempoDepth(7);
  EXPECT_EQ(gCalls, std::vector<std::string>{"Tempo 7"});
  EXPECT_GT(platform::LoadModule("C:\\Game\\gurugurusmf.DLL"), 0);
}

TEST_F(SoundManagerTest, RegisteredFilesRotateThroughTheSpareEntries) {
  EXPECT_EQ(RegisterSoundFile("bell.wav\n80\n120", 2, 0, 0, 100, 100), kDesigned);
  EXPECT_EQ(gSystemDatabase.ReadDatabaseString(3, kDesigned, 0), "Data\\bell.wav");
  EXPECT_EQ(gSystemDatabase.ReadDatabaseInt(3, kDesigned, 1), 80);
  EXPECT_EQ(gSystemDatabase.ReadDatabaseInt(3, kDesigned, 2), 120);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(RegisterSoundFile(std::string("s").append(std::to_string(i)) + ".wav", 2, 0, 0, 100, 100), kDesigned + i);
  EXPECT_EQ(RegisterSoundFile("eleventh.wav", 2, 0, 0, 100, 100), kDesigned);
  // Failed loads leave no handle behind (a -1 would read as "stop every sound effect").
  for (const auto& [path, handle] : gSoundNameIndex) EXPECT_EQ(handle, 0) << path;
  PlaySoundChannel(2, kDesigned, 0, 0);
  EXPECT_TRUE(gSoundManager.seHandles.empty());

  struct Case {
    std::string text;
    int result;
  } cases[] = {{"", -1}, {"\nx", -1}, {"a\nx", -1}, {"\r\r\n", -1}};
  for (const Case& c : cases) EXPECT_EQ(RegisterSoundFile(c.text, 1, 0, 0, 100, 100), c.result) << c.text;
  // A type without its spare rows has nowhere to put the sound.
  gSystemDatabase.types[2].rows.resize(kDesigned + 3);
  gGameSystem.soundListSizes[4] = 13;  // slot 3 after the modulo
  EXPECT_EQ(RegisterSoundFile("wind.wav", 1, 0, 0, 100, 100), -10);
}

TEST_F(SoundManagerTest, SoundOffOnlyRecordsTheEntryAndNegativeFadesCountAsNone) {
  gSoundSetting = 1;
  EXPECT_TRUE(LoadSoundEntry(0, 5));
  PlaySoundChannel(0, 7, 10, 0);
  EXPECT_EQ(gCurrentBgm, 7);
  EXPECT_EQ(gSoundManager.channels[0].fadeLeft, -1);
  gSoundSetting = 3;
  struct Case {
    int fade, total;
  } cases[] = {{-5, 1}, {INT32_MAX, 1}, {0, 1}, {3, 4}};
  for (const Case& c : cases) {
    gCurrentBgs = 0;
    PlaySoundChannel(1, -1, c.fade, 0);
    EXPECT_EQ(gSoundManager.channels[1].fadeTotal, c.total) << c.fade;
    for (int i = 0; i < 6; ++i) UpdateSounds();
  }
}

TEST_F(SoundManagerTest, PlaySpeechScalesTheSpeedByPitchAndRotatesTheSpareEntries) {
  EXPECT_EQ(PlaySpeech("a", 100, 100, 100), -10);  // no library
  UseRecordingSpeechModule();
  struct Case {
    int speed, pitch, sent;
  } cases[] = {{100, 10, 500}, {100, 200, 50}, {50, 100, 50}};
  for (const Case& c : cases) {
    PlaySpeech("a", c.speed, 90, c.pitch);
    EXPECT_EQ(gSpeed, c.sent);
  }
  EXPECT_EQ(gSystemDatabase.ReadDatabaseInt(3, kDesigned + 1, 2), 200);
  EXPECT_EQ(gSystemDatabase.ReadDatabaseInt(3, kDesigned + 1, 3), 1);
  EXPECT_EQ(gSystemDatabase.ReadDatabaseString(3, kDesigned, 0), "\x8D\x87\x90\xAC\x89\xB9\x90\xBA");
  for (int i = 3; i < 10; ++i) EXPECT_EQ(PlaySpeech("a", 100, 100, 100), kDesigned + i);
  EXPECT_EQ(PlaySpeech("a", 100, 100, 100), kDesigned);  // the eleventh reuses the first
  EXPECT_EQ(gCalls.size(), 11u);
  gSynthFails = true;
  EXPECT_EQ(PlaySpeech("a", 100, 100, 100), -10);
  // Without the spare row of the slot there is nowhere to keep the speech.
  gSystemDatabase.types[3].rows.resize(kDesigned + 3);
  gGameSystem.soundListSizes[5] = 3;
  EXPECT_EQ(PlaySpeech("a", 100, 100, 100), -10);
}

// A speech is released when it has played. A file effect that later takes its
// spare entry, and comes back to it ten registrations on, keeps its handle.
TEST_F(SoundPlayTest, AFileEffectInTheEntryOfAnEndedSpeechKeepsItsHandleWhenRegisteredThereAgain) {
  UseRecordingSpeechModule();
  WriteTone("x.wav", 100);
  WriteTone("y.wav", 100);
  const int entry = PlaySpeech("a", 100, 100, 100);
  ASSERT_EQ(entry, kDesigned);
  PlaySoundChannel(2, entry, 0, 0);
  UpdateSounds();
  platform::AdvanceVirtualClock(300);
  UpdateSounds();
  ASSERT_EQ(SoundEntryHandle(2, entry), 0);
  const auto nineOthers = [] {
    for (int i = 0; i < 9; ++i) RegisterSoundFile("y.wav", 2, 0, 0, 100, 100);
  };
  nineOthers();
  ASSERT_EQ(RegisterSoundFile("x.wav", 2, 0, 0, 100, 100), entry);
  const int handle = SoundEntryHandle(2, entry);
  nineOthers();
  ASSERT_EQ(RegisterSoundFile("x.wav", 2, 0, 0, 100, 100), entry);
  EXPECT_EQ(SoundEntryHandle(2, entry), handle);
  PlaySoundChannel(2, entry, 0, 0);
  UpdateSounds();
  EXPECT_EQ(IsSoundHandlePlaying(handle), 1);
}

// Registering file after file into the ten spare entries of a kind keeps the
// ten sounds the entries hold; a map transfer deletes those too. A sound
// effect its entry gave up while it played is heard to its end first.
TEST_F(SoundPlayTest, FilesRegisteredInTurnKeepOnlyTheSoundsTheSpareEntriesHold) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    for (int i = 0; i < 40; ++i) WriteTone(NumberedFile(i), 50);
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(RegisterSoundFile(NumberedFile(i), kind, 0, 0, 100, 100), kDesigned + i % 10);
    EXPECT_EQ(CountLoadedSounds(), 10);
    EXPECT_EQ(gSoundSystem.soundCount, 10);
    ReleaseUnusedSounds(false);
    EXPECT_EQ(gSoundSystem.soundCount, 0);
  }
  WriteTone("long.wav", 1000);
  PlaySoundChannel(2, RegisterSoundFile("long.wav", 2, 0, 0, 100, 100), 0, 0);
  UpdateSounds();
  const int effect = SoundEntryHandle(2, kDesigned);
  ASSERT_EQ(IsSoundHandlePlaying(effect), 1);
  for (int i = 0; i < 10; ++i) RegisterSoundFile(NumberedFile(i), 2, 0, 0, 100, 100);
  UpdateSounds();
  EXPECT_EQ(IsSoundHandlePlaying(effect), 1);
  EXPECT_EQ(gSoundSystem.soundCount, 11);
  platform::AdvanceVirtualClock(1100);
  UpdateSounds();
  EXPECT_EQ(SoundRecordOf(effect), nullptr);
  EXPECT_EQ(gSoundSystem.soundCount, 10);
}

// Music from a spare entry that has taken another file since: the channel
// lets go of it like any other, it stops and nothing keeps it.
TEST_F(SoundPlayTest, MusicWhoseSpareEntryTookAnotherFileStopsAndGoesWhenTheChannelLetsGo) {
  const auto updates = [](int count) {
    for (int i = 0; i < count; ++i) UpdateSounds();
  };
  struct Case {
    const char* name;
    int kind;
    std::function<void(int kind)> run;
  } cases[] = {
      {"BGM changed with a fade", 0, [](int kind) { PlaySoundChannel(kind, 0, 5, 0); }},
      {"BGS changed with a fade", 1, [](int kind) { PlaySoundChannel(kind, 0, 5, 0); }},
      {"BGM stopped without a fade", 0, [](int kind) { PlaySoundChannel(kind, -1, 0, 0); }},
      {"BGM cut in its fade-out", 0,
       [&](int kind) {
         PlaySoundChannel(kind, 0, 30, 0);
         updates(5);
         PlaySoundChannel(kind, 1, 0, 0);
       }},
      {"BGS cut in its fade-out", 1,
       [&](int kind) {
         PlaySoundChannel(kind, 0, 30, 0);
         updates(5);
         PlaySoundChannel(kind, 1, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfreshWithTwoTones();
    WriteTone("other.wav", 100);
    Entry(c.kind, 0, "a.wav");
    Entry(c.kind, 1, "b.wav");
    PlaySoundChannel(c.kind, RegisterSoundFile("a.wav", c.kind, 0, 0, 100, 100), 0, 0);
    updates(2);
    const int music = gSoundManager.channels[static_cast<size_t>(c.kind)].handle;
    for (int i = 0; i < 10; ++i) RegisterSoundFile("other.wav", c.kind, 0, 0, 100, 100);
    ASSERT_NE(SoundEntryHandle(c.kind, kDesigned), music);
    c.run(c.kind);
    updates(40);
    EXPECT_EQ(SoundRecordOf(music), nullptr);
    EXPECT_EQ(LostSounds(), std::vector<std::string>{});
  }
}

// Thousands of registrations of different files into the spare entries of
// every kind, played or not, with map transfers, stops and frames between:
// after every step each live sound is held by the manager or is an effect
// still playing, and once every sound stops and a map transfer comes, none
// is left.
TEST_F(SoundPlayTest, ThousandsOfRegistrationsKeepNoSoundBeyondWhatTheManagerHolds) {
  constexpr int kFiles = 64;
  for (int i = 0; i < kFiles; ++i) WriteTone(NumberedFile(i), 100);
  std::mt19937 random(53);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const int fades[] = {0, 5, 30};
  int file = 0;
  const auto nextFile = [&] { return NumberedFile(file++ % kFiles); };
  for (int step = 0; step < 3000; ++step) {
    const int kind = pick(3);
    const int fade = fades[pick(3)];
    const int roll = pick(100);
    if (roll < 35) {
      RegisterSoundFile(nextFile(), kind, fade, 0, 100, 100);
    } else if (roll < 75) {
      const int entry = RegisterSoundFile(nextFile(), kind, fade, 0, 100, 100);
      if (entry >= 0) PlaySoundChannel(kind, entry, fade, 0);
    } else if (roll < 80) {
      ReleaseUnusedSounds(false);
      const int entry = RegisterSoundFile(nextFile(), kind % 2, 5, 0, 100, 100);
      if (entry >= 0) PlaySoundChannel(kind % 2, entry, 5, 0);
    } else if (roll < 85) {
      PlaySoundChannel(kind, -1, fade, 0);
    } else {
      for (int frame = pick(8); frame >= 0; --frame) {
        platform::AdvanceVirtualClock(16);
        RefillAllStreams();
        UpdateSounds();
      }
    }
    const std::vector<std::string> lost = LostSounds();
    ASSERT_EQ(lost, std::vector<std::string>{}) << "step " << step;
  }
  for (int kind = 0; kind < 3; ++kind) PlaySoundChannel(kind, -1, 0, 0);
  platform::AdvanceVirtualClock(200);
  for (int i = 0; i < 3; ++i) UpdateSounds();
  ReleaseUnusedSounds(false);
  EXPECT_EQ(gSoundSystem.soundCount, 0);
}

}  // namespace
