/*
 * Builds the entries a test must not overwrite and records their state, so that a comparison can
 * tell whether anything changed them. MakeNonRegularFile creates one kind at a path and places any
 * target it needs beside it. StatesOf reads each entry with lstat, so links are described rather
 * than followed. The stream operator prints a state when an equality check fails. Callers make an
 * entry, take its state, run their check, then take and compare the state again.
 */
#include "support/NonRegularFiles.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace fs = std::filesystem;

const char* NonRegularFileName(NonRegularFile kind) {
  switch (kind) {
    case NonRegularFile::Fifo: return "a FIFO";
    case NonRegularFile::CharDevice: return "a character device";
    case NonRegularFile::LinkToFifo: return "a link to a FIFO";
    case NonRegularFile::LinkToCharDevice: return "a link to a character device";
    case NonRegularFile::LinkLoop: return "a loop of links";
    case NonRegularFile::Folder: return "a folder";
  }
  // Reached only for a value outside the enumerators, since every named kind returns inside the
  // switch.
  return "";
}

namespace {

// A node with the numbers of a null device, but the test's own.
bool MakeCharDevice(const fs::path& path) {
  // Returns false without an effective uid of 0, before trying mknod, so the device kinds come
  // back empty instead of failing.
  return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

}  // namespace

std::vector<fs::path> MakeNonRegularFile(NonRegularFile kind, const fs::path& path) {
  // The companion's name is the last component plus ".node": /tmp/t/Log.txt gives
  // /tmp/t/Log.txt.node. Links store only besideName, a relative target that resolves in the same
  // folder.
  const fs::path beside = path.parent_path() / (path.filename().string() + ".node");
  const std::string besideName = beside.filename().string();
  switch (kind) {
    case NonRegularFile::Fifo:
      // An empty list tells the caller the kind was not made.
      if (mkfifo(path.c_str(), 0644) != 0) return {};
      return {path};
    case NonRegularFile::CharDevice:
      if (!MakeCharDevice(path)) return {};
      return {path};
    case NonRegularFile::LinkToFifo:
      if (mkfifo(beside.c_str(), 0644) != 0) return {};
      // The throwing create_symlink overload is used, so a failure here raises an exception
      // instead of returning empty.
      fs::create_symlink(besideName, path);
      return {path, beside};
    case NonRegularFile::LinkToCharDevice:
      if (!MakeCharDevice(beside)) return {};
      fs::create_symlink(besideName, path);
      return {path, beside};
    case NonRegularFile::LinkLoop: {
      const fs::path loop = path.parent_path() / (path.filename().string() + ".loop");
      // Two links naming each other by relative name, so resolving either one never reaches a
      // file.
      fs::create_symlink(loop.filename(), path);
      fs::create_symlink(path.filename(), loop);
      return {path, loop};
    }
    case NonRegularFile::Folder: fs::create_directory(path); return {path};
  }
  return {};
}

std::vector<EntryState> StatesOf(const std::vector<fs::path>& entries) {
  std::vector<EntryState> states;
  for (const fs::path& entry : entries) {
    EntryState state;
    struct stat info {};
    if (lstat(entry.c_str(), &info) == 0) {
      // Only the file-type bits are kept, so a change of permissions alone does not count as a
      // difference.
      state.type = info.st_mode & S_IFMT;
      state.inode = info.st_ino;
      state.device = info.st_rdev;
      if (S_ISLNK(info.st_mode)) {
        std::array<char, PATH_MAX> text{};
        const ssize_t length = readlink(entry.c_str(), text.data(), text.size());
        // readlink does not terminate its text, so exactly length bytes are taken, and a failed
        // read leaves link empty.
        if (length > 0) state.link.assign(text.data(), static_cast<size_t>(length));
      }
    }
    // A missing entry still adds a default state with type 0. This keeps one state per input, in
    // order, so two vectors compare position by position.
    states.push_back(state);
  }
  return states;
}

std::ostream& operator<<(std::ostream& out, const EntryState& state) {
  switch (state.type) {
    // Type 0 means lstat found nothing, and it is printed alone, without an inode.
    case 0: return out << "none";
    case S_IFREG: out << "file"; break;
    case S_IFDIR: out << "folder"; break;
    case S_IFIFO: out << "FIFO"; break;
    case S_IFCHR: out << "character device " << major(state.device) << ":" << minor(state.device); break;
    case S_IFLNK: out << "link"; break;
    default: out << "type " << std::oct << state.type << std::dec; break;
  }
  out << " " << state.inode;
  if (!state.link.empty()) out << " -> " << state.link;
  return out;
}
