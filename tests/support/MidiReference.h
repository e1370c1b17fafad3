#pragma once

#include <cstdint>
#include <vector>

#include "support/SoundFixtures.h"

// The reference for MIDI music: a song played by the synthesiser library's
// own player, straight through its API, with the settings, SoundFont and gain
// the player's synthesiser uses.
namespace soundtest {

// Makes and frees one synthesiser, once a process: FluidSynth 2.3 sets up
// its tables and default modulators, unguarded, in the first synthesiser
// made, and one made on another thread meanwhile copies modulators not yet
// set. Tests that render references beside the player's loader (which
// makes its synthesisers on threads of its own) call this first.
void SetUpSynthesiserLibrary();

// `frames` frames of interleaved stereo floats (2 x frames values) from a
// fresh synthesiser whose player plays `file` from its start, once or looping
// for ever, rendered a block (64 frames) at a time; empty when the
// synthesiser, its SoundFont or the file cannot be loaded.
std::vector<float> RenderWithLibraryPlayer(const Bytes& file, int frames, bool looping);

// What the player's mixer makes of the synthesiser's output at full volume:
// each sample clamped to full scale and mixed at 24 bits, then rounded to 16.
std::vector<int16_t> MixedLikeThePlayer(const std::vector<float>& stereo);

}  // namespace soundtest
