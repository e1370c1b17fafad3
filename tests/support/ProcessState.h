#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// What this process holds, as /proc tells it: to show that work in the
// background leaves no thread or descriptor behind, and how far it read.

// The threads of this process.
size_t ThreadCount();

// Whether the process comes down to `count` threads within `seconds`: a
// thread just joined may still be leaving the process's list.
bool ThreadsComeDownTo(size_t count, double seconds = 30);

// The descriptors of this process open on `path`.
std::vector<int> DescriptorsOn(const std::filesystem::path& path);

// The number after `key` on the first line of /proc/self/`file` that
// starts with it (e.g. "io", "rchar: ": the bytes every thread of the
// process has read, the ended ones too); -1 without one.
long long ProcNumber(const std::string& file, const std::string& key);
