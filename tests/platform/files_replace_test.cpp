#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/Files.h"
#include "support/NonRegularFileCases.h"
#include "support/ScratchFolder.h"
#include "support/Unprivileged.h"

namespace {

size_t EntryCount(const std::filesystem::path& folder) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

// Replaces the file in a child that may write at most `limit` bytes to any
// file; the child's exit code is the result.
platform::ReplaceResult ReplaceUnderSizeLimit(const std::string& path, const std::string& bytes, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    _exit(static_cast<int>(platform::FileReplaceAtomic(path, bytes.data(), static_cast<int64_t>(bytes.size()))));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<platform::ReplaceResult>(WEXITSTATUS(status));
}

TEST(PlatformFilesReplace, ReplacesWholeOrNotAtAll) {
  ScratchFolder folder(true);
  // New file, then a replacement through a differently cased name.
  ASSERT_EQ(platform::FileReplaceAtomic("Missing\\game.sav", "abc", 3), platform::ReplaceResult::Failed);
  std::filesystem::create_directories("Sub");
  ASSERT_EQ(platform::FileReplaceAtomic("Sub\\game.sav", "abc", 3), platform::ReplaceResult::Ok);
  ASSERT_EQ(platform::FileReplaceAtomic("sub\\GAME.sav", "defg", 4), platform::ReplaceResult::Ok);
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Sub" / "game.sav"), "defg");
  EXPECT_EQ(EntryCount(folder.Path() / "Sub"), 1u);
  // The mode of an ordinary new file.
  struct stat info {};
  ASSERT_EQ(stat((folder.Path() / "Sub" / "game.sav").c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // A write cut off by the file-size limit: the old bytes stay, no temporary
  // file is left, and the lack of room is told apart.
  const std::string big(4096, 'x');
  EXPECT_EQ(ReplaceUnderSizeLimit("Sub\\game.sav", big, 1000), platform::ReplaceResult::NoSpace);
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Sub" / "game.sav"), "defg");
  EXPECT_EQ(EntryCount(folder.Path() / "Sub"), 1u);
  EXPECT_EQ(ReplaceUnderSizeLimit("Sub\\game.sav", big, 8192), platform::ReplaceResult::Ok);
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Sub" / "game.sav"), big);
  // A folder in the way of the name.
  std::filesystem::create_directories("Sub/dir/inner");
  EXPECT_EQ(platform::FileReplaceAtomic("Sub\\dir", "a", 1), platform::ReplaceResult::NotRegular);
  EXPECT_EQ(EntryCount(folder.Path() / "Sub"), 2u);
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// What a replace killed before its rename leaves: ".<name>.vorn-tmp-XXXXXX".
// Only those of the files named go, and with an age given only the older
// ones; names a person gives a copy ("backup" has six letters too) stay.
TEST(PlatformFilesReplace, LeftoversOfKilledWritesGoByNameAndAge) {
  ScratchFolder folder(true);
  namespace fs = std::filesystem;
  const auto now = fs::file_time_type::clock::now();
  struct Entry {
    const char* name;
    int ageSeconds;  // negative: written later than now
  };
  const Entry entries[] = {
      {".SaveData01.sav.vorn-tmp-Ab12Cd", 3600},
      {".savedata01.SAV.vorn-tmp-Qq11Ww", 3600},
      {".SaveData01.sav.vorn-tmp-Fresh1", -3600},
      {".SaveData02.sav.vorn-tmp-Ab12Cd", 3600},
      {".Game.ini.vorn-tmp-Zz99Yy", 3600},
      {"SaveData01.sav", 3600},
      {".SaveData01.sav.bak", 3600},
      {".SaveData01.sav.backup", 3600},
      {".MyNotes.sav.backup", 3600},
      {".SaveData01.sav.Ab12Cd", 3600},
      {".SaveData01.sav.vorn-tmp-ab-cd", 3600},
      {".SaveData01.sav.vorn-tmp-1234567", 3600},
      {".SaveData01.sav.vorn-tmp-Ab12C", 3600},
  };
  for (const Entry& e : entries) {
    const fs::path file = folder.Write(fs::path("Save") / e.name, "x");
    fs::last_write_time(file, now - std::chrono::seconds(e.ageSeconds));
  }
  fs::create_directory(folder.Path() / "Save" / ".SaveData01.sav.vorn-tmp-Dir123");
  fs::last_write_time(folder.Path() / "Save" / ".SaveData01.sav.vorn-tmp-Dir123", now - std::chrono::hours(1));

  EXPECT_EQ(platform::RemoveReplaceLeftovers("Save\\SaveData01.sav", 60), 2);
  EXPECT_EQ(Names(folder.Path() / "Save").count(".SaveData01.sav.vorn-tmp-Fresh1"), 1u);
  EXPECT_EQ(platform::RemoveReplaceLeftovers("save\\SAVEDATA01.SAV", 0), 1);
  EXPECT_EQ(platform::RemoveReplaceLeftovers("Save\\*.sav", 60), 1);
  EXPECT_EQ(platform::RemoveReplaceLeftovers("No\\such\\folder\\*.sav", 0), 0);
  const std::set<std::string> left = {".Game.ini.vorn-tmp-Zz99Yy",
                                      "SaveData01.sav",
                                      ".SaveData01.sav.bak",
                                      ".SaveData01.sav.backup",
                                      ".MyNotes.sav.backup",
                                      ".SaveData01.sav.Ab12Cd",
                                      ".SaveData01.sav.vorn-tmp-ab-cd",
                                      ".SaveData01.sav.vorn-tmp-1234567",
                                      ".SaveData01.sav.vorn-tmp-Ab12C",
                                      ".SaveData01.sav.vorn-tmp-Dir123"};
  EXPECT_EQ(Names(folder.Path() / "Save"), left);
}

// A replaced file reached through symbolic links: every link stays a link,
// the file at the end of the chain takes the new bytes and keeps its mode,
// and its temporary file was made beside it (the rename stays in one
// folder). A link to nothing yet makes the file it names.
TEST(PlatformFilesReplace, LinksStayLinksAndTheFileKeepsItsMode) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link -> what it says
    const char* file;                                        // where the bytes land
    int mode;                                                // -1: no file before
  };
  const Case cases[] = {
      {"absolute", {{"game/Game.ini", "@/elsewhere/real.ini"}}, "elsewhere/real.ini", 0600},
      {"relative", {{"game/Game.ini", "../elsewhere/real.ini"}}, "elsewhere/real.ini", 0640},
      {"chain",
       {{"game/Game.ini", "link.ini"}, {"game/link.ini", "../elsewhere/real.ini"}},
       "elsewhere/real.ini",
       0604},
      {"to nothing yet", {{"game/Game.ini", "../elsewhere/new.ini"}}, "elsewhere/new.ini", -1},
      {"plain file", {}, "game/Game.ini", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder(true);
    fs::create_directories(folder.Path() / "game");
    fs::create_directories(folder.Path() / "elsewhere");
    if (c.mode >= 0) {
      folder.Write(c.file, "old");
      fs::permissions(folder.Path() / c.file, fs::perms(c.mode));
    }
    for (const auto& [link, target] : c.links) {
      const std::string to = target[0] == '@' ? (folder.Path() / (target + 2)).string() : target;
      fs::create_symlink(to, folder.Path() / link);
    }
    const platform::ReplaceTarget target = platform::FindReplaceTarget("game\\Game.ini");
    EXPECT_EQ(target.kind,
              c.mode >= 0 ? platform::ReplaceTarget::Kind::Regular : platform::ReplaceTarget::Kind::Missing);
    EXPECT_EQ(fs::path(target.native).lexically_normal(), (folder.Path() / c.file).lexically_normal());
    ASSERT_EQ(platform::FileReplaceAtomic("game\\Game.ini", "new", 3), platform::ReplaceResult::Ok);
    for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(folder.Path() / link)) << link;
    EXPECT_EQ(ScratchFolder::Read(folder.Path() / c.file), "new");
    struct stat info {};
    ASSERT_EQ(lstat((folder.Path() / c.file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<int>(info.st_mode & 07777), c.mode >= 0 ? c.mode : static_cast<int>(0666 & ~mask));
    EXPECT_EQ(EntryCount(folder.Path() / "game"), c.links.empty() ? 1u : c.links.size());
    EXPECT_EQ(EntryCount(folder.Path() / "elsewhere"), c.links.empty() ? 0u : 1u);
  }
}

// Nothing but a regular file is written over: a FIFO, a device node, a link
// to one, a loop of links or a folder is refused before anything is written
// (nothing is opened, so a FIFO without a reader cannot block), every entry
// stays what it was and no temporary file is left.
TEST(PlatformFilesReplace, NothingButARegularFileIsWrittenOver) {
  namespace fs = std::filesystem;
  ScratchFolder folder(true);
  const bool allMade = ForEachNonRegularFile(folder.Path() / "Game.ini", [&](NonRegularFile kind, const auto& made) {
    EXPECT_EQ(platform::FindReplaceTarget("Game.ini").kind, kind == NonRegularFile::LinkLoop
                                                                ? platform::ReplaceTarget::Kind::LinkLoop
                                                                : platform::ReplaceTarget::Kind::NotRegular);
    EXPECT_EQ(platform::FileReplaceAtomic("Game.ini", "new", 3), platform::ReplaceResult::NotRegular);
    EXPECT_EQ(EntryCount(folder.Path()), made.size());
  });
  if (!allMade) GTEST_SKIP() << "device nodes need root; the other cases ran";
}

// A player's file rewritten by a game run as root stays the player's, with
// its mode, whether named directly or through a link. Where this process may
// not give the owner back, the write of a file it may write still goes ahead.
TEST(PlatformFilesReplace, TheFileKeepsItsOwnerAndGroup) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  constexpr uid_t kPlayer = 12345;
  constexpr gid_t kGroup = 12345;
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "through a link" : "named directly");
    ScratchFolder folder(true);
    const fs::path file = folder.Write("saves/real.sav", "old");
    ASSERT_EQ(chown(file.c_str(), kPlayer, kGroup), 0);
    fs::permissions(file, fs::perms(0640));
    fs::create_directories("game");
    if (linked) fs::create_symlink("../saves/real.sav", "game/link.sav");
    ASSERT_EQ(platform::FileReplaceAtomic(linked ? "game\\link.sav" : "saves\\real.sav", "new", 3),
              platform::ReplaceResult::Ok);
    struct stat info {};
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kPlayer);
    EXPECT_EQ(info.st_gid, kGroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ScratchFolder::Read(file), "new");
  }
  ScratchFolder folder(true);
  folder.Write("open/root.sav", "old");
  fs::permissions(folder.Path() / "open", fs::perms(0777));
  fs::permissions(folder.Path() / "open" / "root.sav", fs::perms(0666));
  EXPECT_EQ(
      RunWithoutPrivileges([] { return static_cast<int>(platform::FileReplaceAtomic("open\\root.sav", "new", 3)); }),
      static_cast<int>(platform::ReplaceResult::Ok));
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "open" / "root.sav"), "new");
}

// A file this process could not write in place is not replaced either,
// though its folder would take the new one: the player's own read-only file,
// another user's file in a shared folder (sticky or not), also through a
// link. It keeps its bytes, owner and mode, nothing is left beside it, and
// the read-only check says the same. A file the player may write is replaced
// as ever, and root, who may write any file, still replaces a read-only one.
TEST(PlatformFilesReplace, AFileThisProcessMayNotWriteIsNotReplaced) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  constexpr uid_t kNobody = 65534;  // whom RunWithoutPrivileges runs as
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* name;
    uid_t owner;
    int mode;
    int folderMode;
    bool linked;
    bool replaced;
  };
  const Case cases[] = {
      {"the player's own read-only file", kNobody, 0444, 0777, false, false},
      {"another user's private file", kOther, 0600, 0777, false, false},
      {"another user's private file in a sticky folder", kOther, 0600, 01777, false, false},
      {"another user's file that all may read", kOther, 0644, 0777, false, false},
      {"a link to another user's private file", kOther, 0600, 0777, true, false},
      {"the player's own file", kNobody, 0644, 0777, false, true},
      {"the player's own private file in a sticky folder", kNobody, 0600, 01777, false, true},
      {"a link to the player's own file", kNobody, 0640, 0777, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder(true);
    const fs::path file = folder.Write("shared/game.sav", "old");
    ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
    fs::permissions(file, fs::perms(c.mode));
    fs::permissions(folder.Path() / "shared", fs::perms(c.folderMode));
    if (c.linked) {
      fs::create_directories("game");
      fs::create_symlink("../shared/game.sav", "game/link.sav");
    }
    const char* name = c.linked ? "game\\link.sav" : "shared\\game.sav";
    const int result = RunWithoutPrivileges([name] {
      const bool readOnly = platform::FileReadOnly(name);
      return static_cast<int>(platform::FileReplaceAtomic(name, "new", 3)) * 2 + (readOnly ? 1 : 0);
    });
    const platform::ReplaceResult expected = c.replaced ? platform::ReplaceResult::Ok : platform::ReplaceResult::Failed;
    EXPECT_EQ(result, static_cast<int>(expected) * 2 + (c.replaced ? 0 : 1));
    EXPECT_EQ(ScratchFolder::Read(file), c.replaced ? "new" : "old");
    struct stat info {};
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(static_cast<int>(info.st_mode & 07777), c.mode);
    EXPECT_EQ(EntryCount(folder.Path() / "shared"), 1u);
  }
  ScratchFolder folder(true);
  const fs::path file = folder.Write("game.sav", "old");
  ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
  fs::permissions(file, fs::perms(0444));
  EXPECT_FALSE(platform::FileReadOnly("game.sav"));
  EXPECT_EQ(platform::FileReplaceAtomic("game.sav", "new", 3), platform::ReplaceResult::Ok);
  EXPECT_EQ(ScratchFolder::Read(file), "new");
}

// A write through a link makes its temporary file beside the link's last
// target, so a killed one is left there: the clean-up of a linked name looks
// there too, by the target's own name and with the same age rule. A loop of
// links and other files' leftovers are left alone.
TEST(PlatformFilesReplace, LeftoversBesideTheTargetsOfLinksGoToo) {
  namespace fs = std::filesystem;
  ScratchFolder folder(true);
  fs::create_directories(folder.Path() / "Save");
  fs::create_directories(folder.Path() / "elsewhere");
  folder.Write("elsewhere/real01.sav", "save");
  folder.Write("elsewhere/chain03.sav", "save");
  folder.Write("elsewhere/real.ini", "ini");
  const std::vector<std::pair<fs::path, fs::path>> links = {
      {"Save/SaveData01.sav", "../elsewhere/real01.sav"},
      {"Save/SaveData02.sav", folder.Path() / "elsewhere" / "new02.sav"},  // a first write never renamed
      {"Save/SaveData03.sav", "SaveData03.link"},
      {"Save/SaveData03.link", "../elsewhere/chain03.sav"},
      {"Save/SaveData04.sav", "SaveData04.sav.loop"},
      {"Save/SaveData04.sav.loop", "SaveData04.sav"},
      {"Game.ini", "elsewhere/real.ini"},
  };
  std::vector<fs::path> linkPaths;
  for (const auto& [link, target] : links) {
    fs::create_symlink(target, folder.Path() / link);
    linkPaths.push_back(folder.Path() / link);
  }
  const std::vector<EntryState> linksBefore = StatesOf(linkPaths);
  struct Entry {
    const char* name;
    bool young;
    bool removedAtStart;
  };
  const Entry entries[] = {
      {".real01.sav.vorn-tmp-Ab12Cd", false, true},      {".real01.sav.vorn-tmp-Young1", true, false},
      {".new02.sav.vorn-tmp-Ab12Cd", false, true},       {".chain03.sav.vorn-tmp-Ab12Cd", false, true},
      {".real.ini.vorn-tmp-Zz99Yy", false, true},        {".other.sav.vorn-tmp-Ab12Cd", false, false},
      {".SaveData01.sav.vorn-tmp-Ab12Cd", false, false}, {".real01.sav.backup", false, false},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const Entry& e : entries) {
    const fs::path file = folder.Write(fs::path("elsewhere") / e.name, "x");
    fs::last_write_time(file, e.young ? now + std::chrono::hours(1) : now - std::chrono::hours(1));
  }
  EXPECT_EQ(platform::RemoveReplaceLeftovers("Save\\*.sav", 60), 3);
  EXPECT_EQ(platform::RemoveReplaceLeftovers("Game.ini", 60), 1);
  for (const Entry& e : entries)
    EXPECT_EQ(fs::exists(folder.Path() / "elsewhere" / e.name), !e.removedAtStart) << e.name;
  // A slot's own write takes every age.
  EXPECT_EQ(platform::RemoveReplaceLeftovers("save\\SAVEDATA01.SAV", 0), 1);
  EXPECT_FALSE(fs::exists(folder.Path() / "elsewhere" / ".real01.sav.vorn-tmp-Young1"));
  EXPECT_EQ(StatesOf(linkPaths), linksBefore);
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "elsewhere" / "real01.sav"), "save");
}

// A folder that takes no new file is told apart from other failures (a
// caller may still write the file in place); a file this process may not
// write reads as read-only.
TEST(PlatformFilesReplace, AReadOnlyFolderTakesNoTemporaryFile) {
  ScratchFolder folder(true);
  folder.Write("Locked/game.sav", "old");
  folder.Write("Locked/open.sav", "old");
  std::filesystem::permissions(folder.Path() / "Locked" / "open.sav", std::filesystem::perms(0666));
  std::filesystem::permissions(folder.Path() / "Locked", std::filesystem::perms(0555));
  EXPECT_EQ(RunWithoutPrivileges([] {
              const bool readOnly = platform::FileReadOnly("Locked\\game.sav") &&
                                    !platform::FileReadOnly("Locked\\open.sav") &&
                                    !platform::FileReadOnly("Locked\\missing.sav");
              return readOnly ? static_cast<int>(platform::FileReplaceAtomic("Locked\\game.sav", "new", 3)) : 100;
            }),
            static_cast<int>(platform::ReplaceResult::NoTemporary));
  std::filesystem::permissions(folder.Path() / "Locked", std::filesystem::perms(0755));
  EXPECT_EQ(ScratchFolder::Read(folder.Path() / "Locked" / "game.sav"), "old");
}

TEST(PlatformFilesReplace, FreeSpaceOfAVolume) {
  ScratchFolder folder(true);
  const int64_t free = platform::DiskFreeBytes(".");
  EXPECT_GE(free, 0);
  EXPECT_EQ(platform::DiskFreeBytes("no\\such\\folder"), -1);
}

}  // namespace
