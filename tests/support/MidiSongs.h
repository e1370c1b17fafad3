#pragma once

#include <cstdint>
#include <initializer_list>

#include "support/SoundFixtures.h"

// Valid MIDI files shaped like dense game music: a band of General MIDI
// instruments, one program per channel set at the start with its volume and
// pan (drums on channel 9, a kit pattern in eighths), holding three-note
// chords in a musical range at velocities 80 to 100, struck again every bar or
// two, under streams of pitch bends and controllers at a fixed spacing of
// ticks. Format 1: a first track with the tempo and a 4/4 time signature,
// then one track per part. Each song lasts `seconds` at its tempo (`bpm`
// beats a minute), every note released at its end.
namespace soundtest {

// A track body written event by event, each `delta` ticks after the one
// before; Done ends it with the end-of-track event.
class MidiTrack {
 public:
  MidiTrack& Event(uint32_t delta, std::initializer_list<uint8_t> event);
  MidiTrack& Cc(uint32_t delta, int channel, int controller, int value);
  MidiTrack& Program(uint32_t delta, int channel, int program);
  MidiTrack& Note(uint32_t delta, int channel, int key, int velocity);  // velocity 0: off
  Bytes Done() const;

 private:
  Bytes bytes_;
};

// Sixteen channels holding five-note chords struck every bar (some 230
// voices), each with a pitch bend at every tick: a slow vibrato around the centre, a beat a period.
Bytes MidiBandBendingEveryTick(int ticksPerBeat, int bpm, int seconds);
// The first `channels` (1 to 16) of that band, each with a pitch bend, an
// expression (controller 11) and a modulation (controller 1) at every tick.
Bytes MidiBandStreamingEveryTick(int ticksPerBeat, int bpm, int seconds, int channels);
// `tracks` (1 to 126) tracks over the sixteen channels, track t on channel
// t % 16 holding the chord in octave t / 16 above the part's own (the drums
// the kit), each with an expression change every `everyTicks` ticks; 480
// ticks a beat.
Bytes MidiExpressionTracks(int tracks, int everyTicks, int bpm, int seconds);
// Sixteen channels holding chords struck every bar, each with an expression
// and a modulation change every `everyTicks` ticks; 480 ticks a beat.
Bytes MidiExpressionAndModulation(int everyTicks, int bpm, int seconds);
// Eight string parts (violins to contrabass, the string ensembles) holding a
// new chord every bar, each with an expression change every 0.1 s; 120 bpm,
// 480 ticks a beat.
Bytes MidiStringsWithExpression(int seconds);
// Sixteen channels holding chords struck every two bars, each with an
// expression change every `everyTicks` ticks; 120 bpm, 480 ticks a beat. At
// 300 s and every 4 ticks: some 1.15 million controllers in 4.6 MB.
Bytes MidiHeldNotesWithExpression(int seconds, int everyTicks);
// The first `channels` (1 to 16) of the band holding three-note chords,
// each sweeping at every tick the values a channel holds for its voices: a
// bend, a channel pressure, a held key's pressure (the three in turn) and a
// controller, in turn 1, 4, 7, 8, 10-13, 16-19, 70-79 and 91-95.
Bytes MidiBandSweepingEveryValue(int ticksPerBeat, int bpm, int seconds, int channels);
// A piano cadenza: runs up and down three octaves at `notesPerSecond`, each
// note held over the next, over left-hand chords struck every bar with the
// pedal down through the bar (the voices pile up to the synthesiser's
// all); 120 bpm, 960 ticks a beat.
Bytes MidiPianoCadenza(int notesPerSecond, int seconds);

}  // namespace soundtest
