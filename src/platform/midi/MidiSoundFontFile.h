#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <string>

namespace platform::midi {

// Why the file at `path` cannot be the SoundFont, told from its directory
// entry alone (a FIFO or a device is never opened, so nothing waits): no
// such file, a folder, no regular file, empty or unreadable. Empty when it
// may be one.
std::string SoundFontPathFault(const std::string& path);

// Loads the SoundFont at `path` into `synth` (whose `settings` make the
// reader), the way the synthesiser reads one, but through a file of our
// own: opened without blocking and refused unless a regular file, and given
// up at its next read once `abandon` is set. FluidSynth's other readers
// never see the path, so a load given up is not begun again by them. Its
// pass over the samples runs on the calling thread alone. The SoundFont's
// id, or FLUID_FAILED with `error` saying why: what the synthesiser
// reported there on entry (its first error, which the caller collects),
// unless the file did not open.
int LoadSoundFontFile(fluid_synth_t* synth, fluid_settings_t* settings, const std::string& path,
                      const std::atomic<bool>& abandon, std::string& error);

}  // namespace platform::midi
