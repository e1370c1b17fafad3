#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/NonRegularFiles.h"

// How long a check may run before what still holds one of its FIFOs is
// taken for a call stuck on it. A slow check alone never fails: only one
// found on the FIFO then, and code that opens a FIFO without waiting lets go
// of it long before.
inline constexpr double kFifoWaitSeconds = 5.0;

// Turns a call stuck on a FIFO into a failure instead of a hang. While the
// guard lives, a watcher gives the check `seconds`; past them, whatever opens
// or holds one of the FIFOs among `entries` (links followed) is taken for a
// call that waits on it: the FIFO's other end is opened, non-blocking, so
// that the call returns (a reader gets an end of file, a writer a reader that
// takes all it writes), and the guard's end fails the test, naming the FIFO.
// Only for code that, when right, has none of these FIFOs open by then.
class FifoWaitGuard {
 public:
  explicit FifoWaitGuard(const std::vector<std::filesystem::path>& entries, double seconds = kFifoWaitSeconds);
  ~FifoWaitGuard();
  FifoWaitGuard(const FifoWaitGuard&) = delete;
  FifoWaitGuard& operator=(const FifoWaitGuard&) = delete;

 private:
  struct Fifo {
    std::filesystem::path path;
    int readEnd = -1;       // the guard's own, held while a writer may still write
    bool released = false;  // a call was found on it and let go
  };
  void Watch();
  void Release(Fifo& fifo);

  std::vector<Fifo> fifos_;
  double seconds_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
  std::thread watcher_;
};

// Makes every kind of non-regular file at `path` in turn and runs `check`
// while it stands there (traced with the kind's name), under a FifoWaitGuard:
// a check that waits on the FIFO fails after kFifoWaitSeconds instead of
// hanging. Then expects each entry made to be exactly as it was made, and
// removes them. False when a kind needs root that this process lacks and was
// left out.
bool ForEachNonRegularFile(
    const std::filesystem::path& path,
    const std::function<void(NonRegularFile kind, const std::vector<std::filesystem::path>& made)>& check);
