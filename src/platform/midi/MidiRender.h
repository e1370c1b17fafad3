#pragma once

#include <fluidsynth.h>

#include "platform/midi/MidiLoader.h"

namespace platform::midi {

// A song's own render: its turns, which send its events to its synthesiser
// through the guard, and its blocks. The audio thread's, under the render
// lock.

// Called by the song's synthesiser clock inside the render, as the library's
// player is: the same voices are free or taken when the song's notes come.
// The Loader registers it for every play.
void OnTurn(unsigned int time, fluid_event_t* event, fluid_sequencer_t* clock, void* data);

// Renders `frames` a block at a time, whatever the size of the render: the
// song then sounds the same for every size, and the guard counts by blocks.
// `tempo` is the tempo asked now (a multiple of the song's own). Why the
// song was stopped, or null.
const char* RenderBlocks(Live& live, float* left, float* right, int frames, double tempo);

}  // namespace platform::midi
