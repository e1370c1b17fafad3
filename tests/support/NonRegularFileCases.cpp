#include "support/NonRegularFileCases.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <set>
#include <utility>

namespace fs = std::filesystem;

FifoWaitGuard::FifoWaitGuard(const std::vector<fs::path>& entries, double seconds) : seconds_(seconds) {
  std::set<std::pair<dev_t, ino_t>> seen;  // a FIFO and a link to it are one
  for (const fs::path& entry : entries) {
    struct stat info {};
    if (stat(entry.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) && seen.emplace(info.st_dev, info.st_ino).second)
      fifos_.push_back({entry});
  }
  if (!fifos_.empty()) watcher_ = std::thread([this] { Watch(); });
}

FifoWaitGuard::~FifoWaitGuard() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  doneChanged_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  for (Fifo& fifo : fifos_) {
    if (fifo.readEnd >= 0) close(fifo.readEnd);
    if (fifo.released)
      ADD_FAILURE() << "a call still waited on the FIFO " << fifo.path << " after " << seconds_
                    << " s; the test opened the FIFO's other end to let it return";
  }
}

void FifoWaitGuard::Watch() {
  std::unique_lock lock(mutex_);
  if (doneChanged_.wait_for(lock, std::chrono::duration<double>(seconds_), [this] { return done_; })) return;
  // Again and again until the check ends: a call let go may wait once more.
  while (!done_) {
    lock.unlock();
    for (Fifo& fifo : fifos_) Release(fifo);
    lock.lock();
    doneChanged_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
  }
}

void FifoWaitGuard::Release(Fifo& fifo) {
  // A reader waits in its open for a writer: one that comes and goes lets the
  // open return, and the reads then find the end of the file. Without a
  // reader the open fails and changes nothing. The guard's own read end,
  // once held, is a reader too.
  const int writeEnd = open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writeEnd >= 0) {
    if (fifo.readEnd < 0) fifo.released = true;
    close(writeEnd);
  }
  // A writer waits in its open, or in a write to a full FIFO, for a reader:
  // the guard reads all there is. Its read end, once a call was found, stays
  // open to the guard's end, so that no write meets a FIFO without a reader.
  if (fifo.readEnd < 0) fifo.readEnd = open(fifo.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fifo.readEnd < 0) return;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  bool writer = false;
  while ((got = read(fifo.readEnd, buffer.data(), buffer.size())) > 0) writer = true;
  // EAGAIN: a writer has it open and has written nothing yet; 0: no writer.
  if (got < 0 && errno == EAGAIN) writer = true;
  if (writer) {
    fifo.released = true;
  } else if (!fifo.released) {
    close(fifo.readEnd);
    fifo.readEnd = -1;
  }
}

bool ForEachNonRegularFile(const fs::path& path,
                           const std::function<void(NonRegularFile kind, const std::vector<fs::path>& made)>& check) {
  bool allMade = true;
  for (const NonRegularFile kind : kNonRegularFiles) {
    SCOPED_TRACE(NonRegularFileName(kind));
    const std::vector<fs::path> made = MakeNonRegularFile(kind, path);
    if (made.empty()) {
      allMade = false;
      continue;
    }
    const std::vector<EntryState> before = StatesOf(made);
    {
      const FifoWaitGuard guard(made);
      check(kind, made);
    }
    EXPECT_EQ(StatesOf(made), before);
    for (const fs::path& entry : made) fs::remove_all(entry);
  }
  return allMade;
}
