#pragma once

#include "support/SoundFixtures.h"

// Valid MIDI files that ask the synthesiser for far more events than any
// song: what a render must stay bounded against.
namespace soundtest {

// `notes` piano note-ons at tick 0 in one track, keys cycling through the
// keyboard (100,000 of them make 400 KB).
Bytes MidiNoteFlood(int notes = 100000);
// A tempo of 1 microsecond per beat, then `events` note-ons and note-offs a
// tick apart: the whole song lasts microseconds and loops on and on.
Bytes MidiTempoFlood(int events = 4000);
// `controllers` volume changes at tick 0 in a song that ends where it
// starts: its player starts it again and again within one render.
Bytes MidiControllerLoop(int controllers = 100000);

}  // namespace soundtest
