#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// What a write must never replace, made in a test's own folder: a FIFO and a
// device node of the test's own (never a link to the machine's /dev), links
// to them, a loop of links and a folder. The state of an entry records what
// it is, so that a test tells a write left it alone.

enum class NonRegularFile {
  Fifo,
  CharDevice,  // made with mknod: root only
  LinkToFifo,
  LinkToCharDevice,  // root only
  LinkLoop,          // the path -> "<name>.loop" -> the path
  Folder,
};

inline constexpr NonRegularFile kNonRegularFiles[] = {NonRegularFile::Fifo,       NonRegularFile::CharDevice,
                                                      NonRegularFile::LinkToFifo, NonRegularFile::LinkToCharDevice,
                                                      NonRegularFile::LinkLoop,   NonRegularFile::Folder};

const char* NonRegularFileName(NonRegularFile kind);

// Makes `kind` at `path`, with what it needs beside it (named after the
// path's last component), and returns every entry made; none when it needs
// root and this process may not make device nodes.
std::vector<std::filesystem::path> MakeNonRegularFile(NonRegularFile kind, const std::filesystem::path& path);

// What an entry is, its links not followed: type, inode, device numbers and
// the text of a link (type 0 when nothing is there).
struct EntryState {
  mode_t type = 0;
  ino_t inode = 0;
  dev_t device = 0;
  std::string link;
  bool operator==(const EntryState&) const = default;
};
std::vector<EntryState> StatesOf(const std::vector<std::filesystem::path>& entries);
// "FIFO 1234", "link 1235 -> Log.txt.node", "none": what a failed check shows.
std::ostream& operator<<(std::ostream& out, const EntryState& state);
