/*
 * Reads this process's own /proc entries. It counts task directories for threads, follows each fd
 * link to find descriptors open on a path, and scans a keyed text file for a number.
 * ThreadsComeDownTo polls ThreadCount until the count drops or the time runs out.
 */
#include "support/ProcessState.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

size_t ThreadCount() {
  std::error_code error;
  // The error_code overload yields the end iterator on failure, so an unreadable directory counts
  // as 0.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                                           std::filesystem::directory_iterator()));
}

bool ThreadsComeDownTo(size_t count, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The count is checked before the deadline, so a count already low returns true even for zero
  // seconds; otherwise it polls each millisecond.
  while (ThreadCount() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<int> DescriptorsOn(const std::filesystem::path& path) {
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // The comparison is exact, so a path spelled differently, as relative or through a link, does
    // not match.
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == path) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

long long ProcNumber(const std::string& file, const std::string& key) {
  std::ifstream in("/proc/self/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}
