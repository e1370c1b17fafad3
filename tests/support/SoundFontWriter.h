#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// A General MIDI SoundFont written by the tests and benchmarks themselves, so
// that what they hear and time does not hang on the SoundFont the machine
// has installed.
namespace soundtest {

// Writes a SoundFont 2 file at `path`: a preset for every General MIDI program
// (bank 0, programs 0-127) and a drum kit (bank 128, program 0). Each program
// is an instrument of key-range zones, the kit one zone a percussion key; every
// zone plays a looped, faded-in tone (a few harmonics, with noise on the kit)
// tuned to its sample's root key, so any program and key sounds for as long
// as it is held. The 16-bit mono sample data is `sampleBytes` long (rounded
// down to whole samples, at least 4 KB), spread over more samples the more
// there is: from a few shared ones up to a thousand, one per zone, like a real
// SoundFont of that size. The file is that plus some tens of KB of headers
// and zones. Each zone is `layers` zones over the same keys (1 to 8, each a
// little apart in the stereo field), so that a note starts that many voices
// at once, as in layered SoundFonts. False when the file cannot be written.
bool WriteSoundFont(const std::filesystem::path& path, size_t sampleBytes, int layers = 1);

// The SoundFont a benchmark's argument names: 0 Debian's TimGM6mb, 1 one of
// 150 MB written once for the process (as large as the one many machines
// have), 2 the file named by PLAYER_BENCH_SOUNDFONT (FluidR3_GM, say). Empty
// when there is none.
std::filesystem::path BenchmarkSoundFont(int64_t which);

}  // namespace soundtest
