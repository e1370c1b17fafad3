/*
 * Checks the replay log from recording to playback: RecordReplayFrame packs each frame's eight
 * inputs into run-length entries in the shared RandomSeedLog, seed entries flush the pending run,
 * and with gReplayPlaying set PollInput reads frames back from that log instead of the keys. The
 * Replay fixture resets the event system, input state, log and recorded notices before each test,
 * so each test builds its log from a fresh seed entry. The last test runs the built Game with
 * --replay as a separate process and checks that only a byte-exact log file is accepted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/DataFileScramble.h"
#include "gamedata/GlobalObjects.h"
#include "media/PublicFunctions.h"
#include "platform/input/Input.h"
#include "shell/NoticeBox.h"
#include "shell/PlayerInput.h"
#include "shell/Replay.h"
#include "shell/StartupGlobals.h"
#include "support/ByteBuilder.h"
#include "support/Commands.h"
#include "support/DemoGame.h"
#include "support/GameProcess.h"
#include "support/SampleGame.h"
#include "support/ScratchFolder.h"
#include "support/StartedLibrary.h"

namespace {

using Entries = std::vector<std::pair<int, int32_t>>;

// The log's entries after its first (the seed entry of its construction).
Entries EntriesAfterSeed(const RandomSeedLog& log) {
  Entries entries;
  // The log keeps codes and values as parallel vectors, so entry i is the pair (codes[i],
  // values[i]).
  for (size_t i = 1; i < log.codes.size(); ++i) entries.emplace_back(log.codes[i], log.values[i]);
  return entries;
}

void Record(RandomSeedLog& log, int value, int frames) {
  for (int i = 0; i < frames; ++i) {
    // Bit n of value is the nth boolean; in the tests below a frame of 0x01 plays back as
    // direction8 8 and one of 0x08 as direction8 6.
    RecordReplayFrame(log, value & 1, value & 2, value & 4, value & 8, value & 16, value & 32, value & 64, value & 128);
  }
}

TEST(ReplayLog, RunsOfEqualFramesAreCutAt240) {
  RandomSeedLog log;
  Record(log, 0x15, 600);
  Record(log, 0x02, 1);
  // 600 equal frames become 240 + 240 + 120; the differing frame closes the last run and starts
  // its own, which stays pending.
  EXPECT_EQ(EntriesAfterSeed(log), (Entries{{240, 0x15}, {240, 0x15}, {120, 0x15}}));
  EXPECT_EQ(log.runValue, 0x02);
  EXPECT_EQ(log.runLength, 1);
  // A run of exactly 240 leaves nothing pending.
  Record(log, 0x80, 240);
  // The run is written as soon as it reaches 240, not when a different frame arrives.
  EXPECT_EQ(log.codes.back(), 240);
  EXPECT_EQ(log.runLength, 0);
}

TEST(ReplayLog, ASeedEntryFlushesTheRun) {
  RandomSeedLog log;
  Record(log, 0x09, 5);
  log.LogCompareSeed(1234);
  // The seed entry is stored as code 251 with the seed as its value, after the five pending 0x09
  // frames.
  EXPECT_EQ(EntriesAfterSeed(log), (Entries{{5, 0x09}, {251, 1234}}));
  EXPECT_EQ(log.runLength, 0);
  EXPECT_EQ(log.runValue, 0);
  Record(log, 0x09, 3);
  Record(log, 0, 1);
  // The final 0 frame is still pending, so only the run of three shows.
  EXPECT_EQ(EntriesAfterSeed(log), (Entries{{5, 0x09}, {251, 1234}, {3, 0x09}}));
}

class Replay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Started());
    gEventSystem = EventSystem(EventSystem::StaticInit{});
    gFrameStep = 1;
    gReplayPlaying = 0;
    gReplayFinished = 0;
    InitInputState(gInput);
    PollInput(gInput);
    PollInput(gInput);
    gRandomSeedLog = RandomSeedLog();
    ClearRecordedNotices();
  }
  void TearDown() override {
    gReplayPlaying = 0;
    gReplayFinished = 0;
    platform::ClearScriptedInput();
    PollInput(gInput);
  }

  // What playback must reproduce for each frame; the defaulted == lets whole vectors of frames be
  // compared.
  struct Frame {
    int direction8;
    std::array<uint8_t, 4> actions;
    bool operator==(const Frame&) const = default;
  };
  static Frame Snapshot() { return {gInput.direction8, gInput.actionHeld}; }

  StartedLibrary library_;
};

TEST_F(Replay, ALiveRunsLogReplaysTheSameFrames) {
  using namespace platform;
  // Keys changed before each poll: (scan, down).
  const std::vector<std::vector<std::pair<int, bool>>> script = {{{kDikRight, true}},
                                                                 {},
                                                                 {{kDikUp, true}},
                                                                 {{kDikZ, true}},
                                                                 {},
                                                                 {{kDikRight, false}, {kDikZ, false}},
                                                                 {{kDikX, true}},
                                                                 {},
                                                                 {{kDikX, false}, {kDikUp, false}, {kDikLeft, true}},
                                                                 {},
                                                                 {{kDikLeft, false}},
                                                                 {}};
  std::vector<Frame> live;
  for (const auto& changes : script) {
    // SetScriptedKey is asserted because a key the script cannot set would make the live frames
    // differ from what was intended.
    for (auto [scan, down] : changes) ASSERT_TRUE(SetScriptedKey(scan, down));
    PollInput(gInput);
    live.push_back(Snapshot());
  }
  // Without this flush the last run of the live frames would stay pending and playback would end
  // early.
  gRandomSeedLog.FlushReplayRun();

  ClearScriptedInput();
  // Input state is reset, as it was before the live frames, so held keys from the live part cannot
  // carry over into playback.
  InitInputState(gInput);
  gReplayPlaying = 1;
  std::vector<Frame> played;
  for (size_t i = 0; i < script.size(); ++i) {
    PollInput(gInput);
    played.push_back(Snapshot());
  }
  EXPECT_EQ(played, live);
  // One frame counted per poll, twelve in all.
  EXPECT_EQ(gRandomSeedLog.playerCounter, static_cast<int32_t>(script.size()));
  EXPECT_EQ(gReplayFinished, 0);
  EXPECT_TRUE(RecordedNotices().empty());

  // Past the end: the notice once, then the input no longer changes.
  PollInput(gInput);
  EXPECT_EQ(gReplayFinished, 1);
  for (int i = 0; i < 5; ++i) PollInput(gInput);
  ASSERT_EQ(RecordedNotices().size(), 1u);
  // The notice's first line is compared byte for byte with the text the game shows.
  EXPECT_EQ(RecordedNotices()[0][0], "\x83\x8A\x83\x76\x83\x8C\x83\x43\x83\x66\x81\x5B\x83\x5E\x82\xAA\x8F\x49"
                                     "\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
}

TEST_F(Replay, TheLiveCancelKeyStaysReadableDuringPlayback) {
  Record(gRandomSeedLog, 0x01, 20);
  gRandomSeedLog.FlushReplayRun();
  gReplayPlaying = 1;
  // Each of the three keys is tried in turn and released before the next, so each press is a fresh
  // one.
  for (int scan : {platform::kDikEscape, platform::kDikKanji, platform::kDikX}) {
    ASSERT_TRUE(platform::SetScriptedKey(scan, true));
    PollInput(gInput);
    EXPECT_EQ(gInput.liveActionPressed[1], 1) << scan;
    EXPECT_EQ(gInput.actionHeld[1], 0) << scan;  // the replayed frame has no cancel
    EXPECT_EQ(gInput.direction8, 8) << scan;
    ASSERT_TRUE(platform::SetScriptedKey(scan, false));
    PollInput(gInput);
  }
}

TEST_F(Replay, SeedChecksAreReportedOnceFromTheTenthEntryOn) {
  // SharedRandom(1, 0) reads the current shared random state; the log's compare seeds are checked
  // against it during playback.
  const int32_t state = static_cast<int32_t>(SharedRandom(1, 0));
  RandomSeedLog& log = gRandomSeedLog;
  log.LogCompareSeed(state + 1);  // entry 1: too early to check
  for (int i = 0; i < 8; ++i) {
    Record(log, 0x04, 1);
    log.LogCompareSeed(state);  // equal: no notice
  }
  Record(log, 0x04, 1);
  // This compare seed is entry 19 of the log, past the first ten, so the difference is reported,
  // and the notice names the logged value.
  log.LogCompareSeed(state + 7);  // a later entry that differs
  Record(log, 0x08, 3);
  log.FlushReplayRun();
  gReplayPlaying = 1;
  // Twelve polls play the 8 + 1 + 3 recorded frames, ending on the 0x08 run.
  for (int i = 0; i < 12; ++i) PollInput(gInput);
  ASSERT_EQ(RecordedNotices().size(), 1u);
  EXPECT_NE(RecordedNotices()[0][0].find(std::string("=").append(std::to_string(state + 7)) + " "), std::string::npos);
  EXPECT_EQ(gInput.direction8, 6);
  EXPECT_EQ(gReplayFinished, 0);
}

TEST_F(Replay, RestartSeedsOnlyFromANonEmptyLog) {
  gReplayPlaying = 1;
  // An empty log here, not even the seed entry the constructor writes.
  gRandomSeedLog.codes.clear();
  gRandomSeedLog.values.clear();
  SharedRandom(2, 77);
  RenewReplayLogAtRestart();
  // With nothing to seed from, the state set by SharedRandom(2, 77) is left as it is.
  EXPECT_EQ(SharedRandom(1, 0), 77u);
  gRandomSeedLog.LogRandomSeed(4321);
  RenewReplayLogAtRestart();
  EXPECT_EQ(SharedRandom(1, 0), 4321u);
  EXPECT_EQ(gRandomSeedLog.codes.size(), 1u);  // kept for the playback
  gReplayPlaying = 0;
  RenewReplayLogAtRestart();  // outside playback: a fresh log
  ASSERT_EQ(gRandomSeedLog.codes.size(), 1u);
  EXPECT_EQ(gRandomSeedLog.codes[0], RandomSeedLog::kSeedCode);
}

// The notices of a replay wait on the screen like every notice, answered
// with the live confirm key while the log stands still.
TEST_F(Replay, NoticesWaitAndAreAnsweredWithLiveInput) {
  const int32_t state = static_cast<int32_t>(SharedRandom(1, 0));
  RandomSeedLog& log = gRandomSeedLog;
  for (int i = 0; i < 10; ++i) Record(log, 0x04, 1);  // ten runs of left, each one frame
  for (int i = 0; i < 10; ++i) Record(log, i % 2 ? 0x04 : 0x08, 1);
  // This compare seed differs from the state and comes after more than ten entries, so it is
  // reported.
  log.LogCompareSeed(state + 1);
  Record(log, 0x01, 2);
  log.FlushReplayRun();
  SetNoticeOutput(NoticeOutput::Screen);
  // The confirm key is held from the start, so each notice is answered by live input while
  // playback waits.
  ASSERT_TRUE(platform::SetScriptedKey(platform::kDikReturn, true));
  SetDrawCallLogEnabled(1);
  ClearDrawCallLog();
  gReplayPlaying = 1;
  std::vector<int> directions;
  // The loop stops once playback reports its end, at most 24 polls.
  for (int i = 0; i < 24 && !gReplayFinished; ++i) {
    PollInput(gInput);
    directions.push_back(gInput.direction8);
  }
  SetNoticeOutput(NoticeOutput::Report);
  SetDrawCallLogEnabled(0);
  EXPECT_EQ(gReplayFinished, 1);
  // Both notices were drawn once: the seed check, then the end.
  const std::string log_ = GetDrawCallLog();
  ClearDrawCallLog();
  size_t notices = 0;
  // Each notice draws one box with these coordinates, so counting the matches counts the notices
  // shown.
  for (size_t at = log_.find("PutBox(0,192,640,288,"); at != std::string::npos;
       at = log_.find("PutBox(0,192,640,288,", at + 1))
    ++notices;
  EXPECT_EQ(notices, 2u);
  // The frames after the check go on where the log stood: up twice.
  ASSERT_GE(directions.size(), 22u);
  EXPECT_EQ(directions[20], 8);
  EXPECT_EQ(directions[21], 8);
}

// Game --replay takes a file only when it is exactly one replay-log block
// that holds a log. Anything else ends the start with exit code 1 and one
// line, before a frame is played: the save reader reads a flag byte other
// than 1 as "no log" and takes nothing, which must not pass for a log.
TEST(ReplayFile, OnlyAWholeExactLogIsPlayed) {
  if (!std::filesystem::exists(GameExecutable())) GTEST_SKIP() << "Game is not built";
  ScratchFolder scratch;
  const std::filesystem::path game = scratch.Path() / "game";
  WriteSampleGame(game);
  const auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  // A log as the recorder leaves it: the seed entry, then runs cut at 240
  // frames; five entries, 265 frames.
  const std::string log = text(DemoReplayLog({{10, 8}, {250, 0}, {5, 16}}));
  const int logFrames = 265;
  // A fixed seed keeps the random bytes the same on every run.
  std::mt19937 generator(7);
  std::string random(300, '\0');
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
      "\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01"
      "\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      69);
  struct Case {
    const char* what;
    std::string bytes;
    bool plays;
  };
  // Every file except the recorded log must fail: wrong flag byte, a count that disagrees with the
  // entries, a cut entry or trailing bytes.
  const Case cases[] = {
      {"a recorded log", log, true},
      {"random bytes", random, false},
      {"random bytes behind the flag byte 1", '\x01' + random, false},
      {"a text file", "A replay?\nNo, a text file.\n", false},
      {"a PNG", png, false},
      {"a log behind the flag byte 2", '\x02' + log.substr(1), false},
      {"an empty file", "", false},
      {"a log of no entries", text(ByteBuilder().Uint8(1).Int32(0).Data()), false},
      {"a count one beyond the entries", text(ByteBuilder().Bytes(log).PatchInt32(1, 6).Data()), false},
      {"a log cut inside its last entry", log.substr(0, log.size() - 1), false},
      {"a log with a byte after it", log + '\0', false},
  };
  const std::string ended = "リプレイデータが終了しました";
  const std::filesystem::path errors = scratch.Path() / "stderr.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = scratch.Write("run.replay", c.bytes);
    // Running past the log's 265 frames by 20 lets the game reach the end of the replay and report
    // it.
    GameProcess run({"--headless", std::to_string(logFrames + 20), "--replay", file.string(), game.string()},
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, errors);
    const int exitCode = run.WaitForExit(60.0);
    const std::string said = ScratchFolder::Read(errors);
    if (c.plays) {
      EXPECT_EQ(exitCode, 0) << said;
      EXPECT_NE(said.find(ended), std::string::npos) << said;  // played to its end
    } else {
      EXPECT_EQ(exitCode, 1);
      EXPECT_EQ(said, "Game: the replay file " + file.string() + " holds no replay log\n");
      // A refused file stops the start before Game.ini is written.
      EXPECT_FALSE(std::filesystem::exists(game / "Game.ini"));
    }
    // Removed after each case so that the next case's check for Game.ini starts clean.
    std::filesystem::remove(game / "Game.ini");
  }
}

}  // namespace
