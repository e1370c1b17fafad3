#pragma once

#include <fluidsynth.h>

#include <array>
#include <cstdint>

namespace platform {

// The synthesiser renders in blocks of this many frames; a song's events
// go to it once before each block, and the guard counts by them.
constexpr int kMidiBlockFrames = 64;

// The pedals a song's end lets go of.
constexpr int kMidiSustain = 64;
constexpr int kMidiSostenuto = 66;

// Stops a song whose events ask more of the synthesiser than it can play:
// valid files that would cost it seconds of work for every second of
// sound. Every event the sequencer reads is charged, and every event sent
// is charged again by what it made the synthesiser do (the voice slots it
// searched, the voices it reached or started, the presets it looked
// through, a reset), in nanoseconds of work as measured on a desktop core.
// The song earns its budget by blocks of its own time, faster as it plays
// faster, never by the machine's speed nor the size of the renders: a file
// stops or plays the same everywhere with the same SoundFont.
class MidiGuard {
 public:
  // At a play: the full burst.
  void Start();
  // At the start of each block of the song's time, the song playing at
  // `tempo` times its own.
  void StartBlock(double tempo);
  // An event the sequencer read, sent or not; false when the song must
  // stop, Overrun() then saying why.
  bool Read();
  // Around an event (a MidiSequence word) that goes to `synth`: Before just
  // before it is sent, Charge just after, with whether the synthesiser acted
  // on it (a system-exclusive message it does not know does nothing).
  void Before(fluid_synth_t* synth, uint32_t word);
  bool Charge(fluid_synth_t* synth, uint32_t word, bool acted);
  // The pedals let go on every channel as the song ends.
  bool ChargeEnd(fluid_synth_t* synth);
  // The synthesiser's reset as a looping song starts again.
  bool ChargeRestart(fluid_synth_t* synth);
  const char* Overrun() const { return overrun_; }

 private:
  void CountVoices(fluid_synth_t* synth);
  int VoicesStarted(fluid_synth_t* synth);
  double ScanUnits() const;
  double PresetSearchUnits(fluid_synth_t* synth);
  bool Spend(double units);
  bool SpendReset(fluid_synth_t* synth);

  double budget_ = 0;
  // Voices sounding on each channel and in all, counted at the block's
  // first event that reaches them, with the voices started since: what a
  // controller or a bend on a channel modulates, and what a search of the
  // voice slots meets.
  std::array<int, 16> voices_{};
  int allVoices_ = 0;
  bool counted_ = false;
  int activeBefore_ = 0;  // the synthesiser's active voices before a note-on
  int presets_ = -1;      // in the synthesiser's SoundFonts; -1 until a program change
  const char* overrun_ = nullptr;
};

}  // namespace platform
