#pragma once

#include <fluidsynth.h>

#include <array>
#include <cstdint>

namespace platform {

// The synthesiser renders in blocks of this many frames; a song's events
// go to it once before each block, and the guard counts by them.
constexpr int kMidiBlockFrames = 64;

// Stops a song whose events ask more of the synthesiser than it can play:
// valid files that would cost it seconds of work for every second of
// sound. It charges what each event makes the synthesiser do, in units of
// about a tenth of a microsecond, counted per block of the song's own time
// (never by the machine's speed nor the size of the renders), so a file
// stops or plays the same everywhere with the same SoundFont.
class MidiGuard {
 public:
  // At a play: the full burst.
  void Start();
  // At the start of each block of the song's time.
  void StartBlock();
  // Charges one event (a MidiSequence word) about to go to `synth`; false
  // when the song must stop, Overrun() then saying why.
  bool Charge(fluid_synth_t* synth, uint32_t word);
  // Charges a start again of a looping song (the synthesiser's reset).
  bool ChargeRestart();
  const char* Overrun() const { return overrun_; }

 private:
  void CountVoices(fluid_synth_t* synth);
  bool Spend(double units);

  double budget_ = 0;
  int noteOnsInBlock_ = 0;
  // Voices sounding on each channel at the start of the block, with the
  // notes struck since: what a controller or a bend on the channel reaches.
  std::array<int, 16> voices_{};
  int allVoices_ = 0;
  int polyphony_ = 0;
  bool counted_ = false;
  const char* overrun_ = nullptr;
};

}  // namespace platform
