#pragma once

#include <vector>

#include "support/SoundFixtures.h"

// Valid MIDI files that ask the synthesiser for far more events than any
// song: what a render must stay bounded against.
namespace soundtest {

// `notes` piano note-ons at tick 0 in one track on channel 0, keys cycling
// from `lowestKey` through `keys` keys (100,000 of them make 400 KB); held,
// or `released` a tick later.
Bytes MidiNoteFlood(int notes = 100000, int lowestKey = 0, int keys = 128, bool released = false);
// 100,000 note-ons spread evenly over two seconds (1,920 ticks of 480 a
// beat at 120 bpm) on sixteen channels, keys 36 to 95, each released a tick
// later: some 50,000 notes a second, never many at one instant.
Bytes MidiSpreadNoteFlood();
// A tempo of 1 microsecond per beat, then `events` note-ons and note-offs a
// tick apart: the whole song lasts microseconds and loops on and on.
Bytes MidiTempoFlood(int events = 4000);
// `controllers` volume changes at tick 0 in a song that ends where it
// starts: its player starts it again and again within one render.
Bytes MidiControllerLoop(int controllers = 100000);
// A fuzzer's variant of the tempo flood (17,805 bytes, kept with the fuzz
// target's seeds): 1 microsecond a beat, 4,400 notes over 3 million ticks.
Bytes MidiTempoFloodVariant();
// A looping song that ends and starts again within every 64-frame block
// (225 bytes, kept with the fuzz target's seeds): 1 microsecond a beat, 47
// note-ons at tick 0 and a note-off at tick 96.
Bytes MidiRestartsEveryBlock();
// A fuzzer's variant of the tempo flood (9,764 bytes, kept with the seeds):
// a song of 4.8 ms that strikes 152 notes each time it loops.
Bytes MidiLoopsEvery5Ms();

// A flood of one kind of event under a held chord, as a song may be
// shaped: fifteen channels (all but the drums) each holding ten notes,
// keys 40 to 67, struck at tick 0 (150 voices with a voice a note), then
// `perTick` events of the kind at every tick of 480 a beat at 120 bpm
// (960 ticks a second) for `seconds`. Event i of the song is `event(i)`:
// a channel message's bytes, or a system-exclusive message's from its 0xF0.
struct MidiFloodKind {
  const char* name;
  int perTick;
  Bytes (*event)(int i);
};
Bytes MidiFloodUnderChord(const MidiFloodKind& kind, int seconds);
// One of each kind that costs the synthesiser: every channel message that
// searches its voices or reaches every voice of a channel, each class of
// controller (those that only set a value, pedals and switches, parameter
// numbers and data, undefined ones, the mode messages), and the
// system-exclusive messages, acted on (resets, tunings) or not.
const std::vector<MidiFloodKind>& MidiFloodKinds();

}  // namespace soundtest
