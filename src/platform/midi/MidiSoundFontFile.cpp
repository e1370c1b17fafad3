#include "platform/midi/MidiSoundFontFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace platform::midi {

namespace {

// The reader's callbacks carry no data of their own: one load at a time
// tells them its file.
struct Source {
  const std::string* path = nullptr;
  const std::atomic<bool>* abandon = nullptr;
  std::string fault;  // why it did not open
};
std::mutex gLoadLock;
Source gSource;
unsigned gLoads = 0;

// Reads go in slices, so that a load given up stops within one of them
// (the sample data is one read of up to the whole file).
constexpr size_t kReadSlice = size_t{1} << 20;

FILE* Stream(void* handle) { return static_cast<FILE*>(handle); }

// Buffered: the SoundFont's headers are read a few bytes at a time.
void* Open(const char*) {
  if (!gSource.path || gSource.abandon->load()) return nullptr;
  const int fd = ::open(gSource.path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    gSource.fault = "it cannot be opened: " + std::generic_category().message(errno);
    return nullptr;
  }
  struct stat info {};
  FILE* stream = nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    gSource.fault = "it is not a regular file";
  } else {
    stream = ::fdopen(fd, "rb");
  }
  if (!stream) ::close(fd);
  return stream;
}

int Read(void* buffer, fluid_long_long_t count, void* handle) {
  auto* at = static_cast<char*>(buffer);
  while (count > 0) {
    if (gSource.abandon->load()) return FLUID_FAILED;
    const size_t slice = std::min(static_cast<size_t>(count), kReadSlice);
    if (std::fread(at, 1, slice, Stream(handle)) != slice) return FLUID_FAILED;
    at += slice;
    count -= static_cast<fluid_long_long_t>(slice);
  }
  return FLUID_OK;
}

int Seek(void* handle, fluid_long_long_t offset, int origin) {
  return ::fseeko(Stream(handle), static_cast<off_t>(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t Tell(void* handle) { return ::ftello(Stream(handle)); }

int Close(void* handle) { return std::fclose(Stream(handle)) == 0 ? FLUID_OK : FLUID_FAILED; }

// FluidSynth passes over the samples it loaded with OpenMP, on every core,
// beside the game's start. Asked here, it uses this thread alone, which
// gives way to the game's.
void OneThreadForOpenMp() {
  using SetThreads = void (*)(int);
  if (void* found = ::dlsym(RTLD_DEFAULT, "omp_set_num_threads")) reinterpret_cast<SetThreads>(found)(1);
}

}  // namespace

std::string SoundFontPathFault(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? "there is no such file"
                           : std::string("it cannot be read: ") + std::generic_category().message(errno);
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_size == 0) return "it is empty";
  if (::access(path.c_str(), R_OK) != 0)
    return std::string("it cannot be read: ") + std::generic_category().message(errno);
  return {};
}

int LoadSoundFontFile(fluid_synth_t* synth, fluid_settings_t* settings, const std::string& path,
                      const std::atomic<bool>& abandon, std::string& error) {
  fluid_sfloader_t* reader = new_fluid_defsfloader(settings);
  if (!reader) return FLUID_FAILED;
  if (fluid_sfloader_set_callbacks(reader, Open, Read, Seek, Tell, Close) != FLUID_OK) {
    delete_fluid_sfloader(reader);
    return FLUID_FAILED;
  }
  // The synthesiser tries the reader added last first, and owns it.
  fluid_synth_add_sfloader(synth, reader);
  OneThreadForOpenMp();
  std::lock_guard lock(gLoadLock);
  gSource = {&path, &abandon, {}};
  // A name no file has: FluidSynth's other readers, tried when ours fails,
  // fail at once. Its sample cache knows loads by name: each has its own.
  const std::string name = "/proc/self/fd/-1/soundfont-" + std::to_string(++gLoads);
  const int id = fluid_synth_sfload(synth, name.c_str(), 1);
  if (id == FLUID_FAILED) {
    if (!gSource.fault.empty()) error = gSource.fault;
    for (size_t at = error.find(name); at != std::string::npos; at = error.find(name, at + path.size()))
      error.replace(at, name.size(), path);
  }
  gSource = {};
  return id;
}

}  // namespace platform::midi
