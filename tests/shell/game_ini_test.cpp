/*
 * Tests reading and writing Game.ini through ReadGameIni and WriteGameIni, each test on a Game.ini
 * in the fixture's own scratch folder. Reading fills a GameIniValues and also sets the globals
 * gScreenShotFlag, gProxy and gProxyPort. Writing takes start, soft mode and frame skip as
 * arguments and the remaining settings from the globals. ReadGameIni returns 1 when it read the
 * file and -1 when there is none or it cannot be read; in that case unreadable holds the reason
 * and every later write must leave the file untouched.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gamedata/GameText.h"
#include "shell/GameIni.h"
#include "shell/ShellServices.h"
#include "shell/SoundManager.h"
#include "support/NonRegularFileCases.h"
#include "support/ScratchFolder.h"
#include "support/Unprivileged.h"

namespace {

// Resets the shared globals before and after each test so a value one test sets cannot leak into
// the next test's reads or writes.
class GameIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gProxy.clear();
    gProxyPort.clear();
    gScreenShotFlag = 1;
    gWindowModeFlag = 1;
    gSoundSetting = 3;
  }
  void TearDown() override {
    gProxy.clear();
    gProxyPort.clear();
    gScreenShotFlag = 1;
    gSoundSetting = 3;
  }
  ScratchFolder folder{true};
};

// The expected values are listed in the order the loop compares them: start, softMode, windowMode,
// sound, frameSkip.
struct ReadCase {
  const char* name;
  std::string text;
  GameIniValues expected;
  int screenShotFlag;
  std::string proxy;
  std::string proxyPort;
};

// Worked cases: "FrameSkip=12" gives frameSkip 1 because only the first digit is taken, while
// "Start=-25x" gives -25 because start alone accepts a sign and stops at the first non-digit.
TEST_F(GameIniTest, ReadsToleratedForms) {
  const ReadCase cases[] = {
      {"blanks around = and a comment", "SEandBGM = 2  # comment\r\n", {0, 0, 1, 2, 0}, 1, "", ""},
      {"two digits give the first", "FrameSkip=12\r\n", {0, 0, 1, 3, 1}, 1, "", ""},
      {"a sign gives 0", "FrameSkip=-1\r\n", {0, 0, 1, 3, 0}, 1, "", ""},
      {"start on a later line, signed", "SoftModeFlag=1\r\nStart=-25x\r\n", {-25, 1, 1, 3, 0}, 1, "", ""},
      {"missing screenshot key enables it", "Start=1", {1, 0, 1, 3, 0}, 1, "", ""},
      {"screenshot off", "ScreenShotFlag=0", {0, 0, 1, 3, 0}, 0, "", ""},
      {"empty file", "", {0, 0, 1, 3, 0}, 1, "", ""},
      {"a zero byte ends the text", std::string("WindowModeFlag=0\0Start=1", 24), {0, 0, 0, 3, 0}, 1, "", ""},
      {"key anywhere on a line", "x=1 WindowModeFlag=0", {0, 0, 0, 3, 0}, 1, "", ""},
      {"value missing at the end", "SoftModeFlag=", {0, 0, 1, 3, 0}, 1, "", ""},
      // Only a CR before the line end is dropped; the last line keeps its bytes.
      {"proxy on the last line", "Proxy=abcd", {0, 0, 1, 3, 0}, 1, "abcd", ""},
      {"proxy lines with CR LF", "Proxy=host:1\r\nProxyPort=80\r\n", {0, 0, 1, 3, 0}, 1, "host:1", "80"},
      {"empty proxy with CR LF", "Proxy=\r\nProxyPort=\r\n", {0, 0, 1, 3, 0}, 1, "", ""},
      {"empty proxy without CR", "Proxy=\nProxyPort=", {0, 0, 1, 3, 0}, 1, "", ""},
      {"blanks leave the proxy", "Proxy= a b \r\n", {0, 0, 1, 3, 0}, 1, "ab", ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeds the globals and start with values that no case expects, so each check proves the
    // reader overwrote the value rather than leaving it as it was.
    gProxy = "old";
    gProxyPort = "old";
    gScreenShotFlag = 7;
    folder.Write("Game.ini", c.text);
    GameIniValues values;
    values.start = 99;
    EXPECT_EQ(ReadGameIni(values), 1);
    EXPECT_EQ(values.start, c.expected.start);
    EXPECT_EQ(values.softMode, c.expected.softMode);
    EXPECT_EQ(values.windowMode, c.expected.windowMode);
    EXPECT_EQ(values.sound, c.expected.sound);
    EXPECT_EQ(values.frameSkip, c.expected.frameSkip);
    EXPECT_EQ(gScreenShotFlag, c.screenShotFlag);
    EXPECT_EQ(gProxy, c.proxy);
    EXPECT_EQ(gProxyPort, c.proxyPort);
  }
}

// With no file the result is -1 and the defaults (start -1, softMode 0, windowMode 1, sound 3,
// frameSkip 0) overwrite what was in values, as the softMode of 5 shows, while the globals keep
// what they held.
TEST_F(GameIniTest, MissingFileGivesDefaultsAndKeepsTheGlobals) {
  gScreenShotFlag = 0;
  gProxy = "kept";
  GameIniValues values;
  values.softMode = 5;
  EXPECT_EQ(ReadGameIni(values), -1);
  EXPECT_EQ(values.start, -1);
  EXPECT_EQ(values.softMode, 0);
  EXPECT_EQ(values.windowMode, 1);
  EXPECT_EQ(values.sound, 3);
  EXPECT_EQ(values.frameSkip, 0);
  EXPECT_EQ(gScreenShotFlag, 0);
  EXPECT_EQ(gProxy, "kept");
}

// Only a regular file of a size a Game.ini could have is read: a link to a
// device (endless bytes), a FIFO (no writer: a read would wait for ever), a
// folder and a file past the bound are taken as no file, and why is told.
// The device is the test's own node, never the machine's.
TEST_F(GameIniTest, OnlyASmallRegularFileIsRead) {
  namespace fs = std::filesystem;
  const fs::path ini = folder.Path() / "Game.ini";
  const std::string settings = "SoftModeFlag=1\r\n";
  // The padding makes the at-bound file exactly 65536 bytes, which is read; one byte more is
  // refused with the size reason.
  constexpr size_t kBound = 64 * 1024;
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here
    int result;
    const char* unreadable;
  };
  const Case cases[] = {
      {"a link to a character device",
       [&] { return !MakeNonRegularFile(NonRegularFile::LinkToCharDevice, ini).empty(); }, -1, "is not a regular file"},
      {"a FIFO", [&] { return mkfifo(ini.c_str(), 0644) == 0; }, -1, "is not a regular file"},
      {"a folder", [&] { return fs::create_directory(ini); }, -1, "is not a regular file"},
      {"one byte past the bound",
       [&] { return !folder.Write("Game.ini", settings + std::string(kBound - settings.size() + 1, ' ')).empty(); }, -1,
       "is larger than 64 KiB"},
      {"at the bound",
       [&] { return !folder.Write("Game.ini", settings + std::string(kBound - settings.size(), ' ')).empty(); }, 1,
       nullptr},
      {"missing", [] { return true; }, -1, nullptr},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder so the previous case's node or file cannot stand in for this case's
    // Game.ini.
    for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
    if (!c.make()) {
      skipped = true;
      continue;
    }
    GameIniValues values;
    {
      const FifoWaitGuard guard({ini});
      EXPECT_EQ(ReadGameIni(values), c.result);
    }
    // Only a successful read of the settings line gives softMode 1 and start 0 (Start is absent
    // from it); every refused case leaves the defaults of -1 and 0.
    EXPECT_EQ(values.start, c.result == 1 ? 0 : -1);
    EXPECT_EQ(values.softMode, c.result == 1 ? 1 : 0);
    EXPECT_EQ(values.windowMode, 1);
    EXPECT_STREQ(values.unreadable, c.unreadable);
  }
  // Skips only after the loop, so the cases that could be made are still checked even when device
  // nodes could not be created.
  if (skipped) GTEST_SKIP() << "device nodes need root; the other cases ran";
}

// A Game.ini that is there but cannot be read holds settings (or is
// something) this run never took: every write leaves it exactly as it was,
// without waiting on a FIFO. A file past the bound keeps every byte; a file
// this process may not read keeps its bytes too; no temporary file is left.
TEST_F(GameIniTest, AGameIniThatCannotBeReadIsLeftAsItIs) {
  namespace fs = std::filesystem;
  const fs::path ini = folder.Path() / "Game.ini";
  // For each non-regular node made, the read must fail with a reason, the write must be refused,
  // and the folder must hold exactly the entries the helper made, meaning no temporary file was
  // left.
  const bool allMade = ForEachNonRegularFile(ini, [this](NonRegularFile, const auto& made) {
    GameIniValues values;
    EXPECT_EQ(ReadGameIni(values), -1);
    EXPECT_NE(values.unreadable, nullptr);
    EXPECT_FALSE(WriteGameIni(0, 1, 0));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), static_cast<long>(made.size()));
  });
  {
    SCOPED_TRACE("past the bound");
    // Larger than the 64 KiB bound, so it is refused; the exact-bytes comparison shows the failed
    // write neither truncated nor replaced it.
    const std::string large = "FrameSkip=2\r\nMyOwnKey=kept\r\n" + std::string(64 * 1024, '#');
    folder.Write("Game.ini", large);
    GameIniValues values;
    EXPECT_EQ(ReadGameIni(values), -1);
    EXPECT_FALSE(WriteGameIni(0, 1, 0));
    EXPECT_EQ(ScratchFolder::Read(ini), large);
  }
  {
    SCOPED_TRACE("not readable by this process");
    folder.Write("Game.ini", "Start=7\r\n");
    // A write-only file in a folder open to all: the process could create a replacement file, yet
    // the write must still be refused because the old file could not be read.
    fs::permissions(ini, fs::perms(0222));
    fs::permissions(folder.Path(), fs::perms(0777));
    // Runs without privileges because root would read the file regardless of its mode; the child
    // returns 1 only when the read fails with a reason and the write is refused.
    EXPECT_EQ(RunWithoutPrivileges([] {
                GameIniValues values;
                const bool unreadable = ReadGameIni(values) == -1 && values.unreadable != nullptr;
                return unreadable && !WriteGameIni(0, 1, 0) ? 1 : 0;
              }),
              1);
    fs::permissions(folder.Path(), fs::perms(0755));
    EXPECT_EQ(ScratchFolder::Read(ini), "Start=7\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 1);
  }
  if (!allMade) GTEST_SKIP() << "device nodes need root; the other cases ran";
}

TEST_F(GameIniTest, WrittenFileHasTheTemplateWithCrLfAndReadsBack) {
  gWindowModeFlag = 0;
  gSoundSetting = 2;
  gProxy = "proxy.example";
  gProxyPort = "8080";
  gScreenShotFlag = 0;
  ASSERT_TRUE(WriteGameIni(0, 1, 2));
  // WriteGameIni(0, 1, 2) yields Start=0, SoftModeFlag=1 and FrameSkip=2, with the other lines
  // taken from the globals; lines are joined by CR LF, with none after the last, and the SEandBGM
  // line carries a CP932-encoded comment.
  const std::string expected = "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nSEandBGM=2" +
                               Cp932Text("  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり") +
                               "\r\nFrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=0";
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Game.ini"), expected);

  // Clears the globals so the checks below show the values came back from the file.
  gProxy.clear();
  gProxyPort.clear();
  gScreenShotFlag = 1;
  GameIniValues values;
  ASSERT_EQ(ReadGameIni(values), 1);
  EXPECT_EQ(values.start, 0);
  EXPECT_EQ(values.softMode, 1);
  EXPECT_EQ(values.windowMode, 0);
  EXPECT_EQ(values.sound, 2);
  EXPECT_EQ(values.frameSkip, 2);
  EXPECT_EQ(gProxy, "proxy.example");
  EXPECT_EQ(gProxyPort, "8080");
  EXPECT_EQ(gScreenShotFlag, 0);
}

TEST_F(GameIniTest, LongProxyTextsAreWrittenWhole) {
  gProxy = std::string(6000, 'p');
  gProxyPort = std::string(40, '9');
  ASSERT_TRUE(WriteGameIni(1, 0, 0));
  gProxy.clear();
  gProxyPort.clear();
  GameIniValues values;
  ASSERT_EQ(ReadGameIni(values), 1);
  EXPECT_EQ(values.start, 1);
  EXPECT_EQ(gProxy, std::string(6000, 'p'));
  EXPECT_EQ(gProxyPort, std::string(40, '9'));
}

TEST_F(GameIniTest, UnwritableFileReportsFalse) {
  // A folder named Game.ini cannot be replaced by a file, so the write has to report false.
  std::filesystem::create_directory(folder.Path() / "Game.ini");
  EXPECT_FALSE(WriteGameIni(0, 0, 0));
}

// A write cut off part way (a full disk; a kill alike) leaves the settings
// written before, not an empty or half file.
TEST_F(GameIniTest, AWriteCutShortKeepsTheOldFile) {
  ASSERT_TRUE(WriteGameIni(0, 1, 2));
  const std::string old = ScratchFolder::Read(folder.Path() / "Game.ini");
  // The child sets an RLIMIT_FSIZE of 20 bytes, shorter than the full file, and ignores SIGXFSZ so
  // the write fails with an error instead of killing the child; its exit code tells what
  // WriteGameIni returned.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(WriteGameIni(1, 0, 0) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The child must exit normally with 1, meaning WriteGameIni itself reported the failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Game.ini"), old);
  // A single entry means no partly written temporary file was left next to Game.ini.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A folder that takes no new file still has its writable Game.ini written
// (in place); a Game.ini that may not be written keeps what it says, even
// where the folder would let it be replaced.
TEST_F(GameIniTest, ReadOnlyFoldersAndFiles) {
  namespace fs = std::filesystem;
  struct Case {
    fs::perms folder, file;
    bool written;
  };
  // A read-only folder still allows an in-place rewrite of a writable file; a read-only file is
  // refused whether or not the folder would allow it to be replaced.
  const Case cases[] = {{fs::perms(0555), fs::perms(0666), true},
                        {fs::perms(0555), fs::perms(0444), false},
                        {fs::perms(0777), fs::perms(0444), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.folder));
    // Reopens the folder first, since the previous case may have left it at 0555.
    fs::permissions(folder.Path(), fs::perms(0755));
    folder.Write("Game.ini", "Start=7\r\n");
    fs::permissions(folder.Path() / "Game.ini", c.file);
    fs::permissions(folder.Path(), c.folder);
    EXPECT_EQ(RunWithoutPrivileges([] { return WriteGameIni(0, 1, 0) ? 1 : 0; }), c.written ? 1 : 0);
    fs::permissions(folder.Path(), fs::perms(0755));
    fs::permissions(folder.Path() / "Game.ini", fs::perms(0644));
    GameIniValues values;
    ASSERT_EQ(ReadGameIni(values), 1);
    // A successful write replaces Start=7 with Start=0 and SoftModeFlag=1; a refused one leaves
    // Start=7 and softMode at its default of 0.
    EXPECT_EQ(values.start, c.written ? 0 : 7);
    EXPECT_EQ(values.softMode, c.written ? 1 : 0);
  }
}

}  // namespace
