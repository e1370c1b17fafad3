#include "platform/midi/MidiGuard.h"

#include <fluidsynth.h>

#include <algorithm>

#include "platform/audio/Audio.h"

namespace platform {

namespace {

// A song starts with the burst and earns the rate with every block of its
// own time, up to the burst again; past it the song is stopped. The rate
// is a fifth of a core's time. Dense real songs stay below it: sixteen
// channels holding chords (some 230 voices) and bending every one of them
// at every tick of 960 a beat at 300 bpm use about 1.3 million units a
// second. A flood far over the rate is stopped within a fraction of a
// second, having cost a few tens of milliseconds.
constexpr double kBudgetBurst = 200000;
constexpr double kBudgetPerSecond = 2000000;
constexpr double kBudgetPerBlock = kBudgetPerSecond * kMidiBlockFrames / kMixRate;
// A note-on starts a voice (some 4 microseconds); when every voice sounds
// it takes the place of one, searching them all first (some 8).
constexpr int kNoteOnUnits = 40;
constexpr int kStolenVoiceUnits = 40;
// A controller, a bend or a pressure costs two, and one more for every
// voice sounding on its channel; anything else two.
constexpr int kEventUnits = 2;
// The synthesiser's reset when a looping song starts again.
constexpr int kRestartUnits = 1000;
// What the synthesiser does with the notes of one block is bounded apart:
// a song striking far more than it has voices at one instant costs it
// seconds. Four times its voices.
constexpr int kNoteOnsPerBlock = 1024;

const char* const kAsksMore = "its events ask more of the synthesiser than it can play";

}  // namespace

void MidiGuard::Start() {
  budget_ = kBudgetBurst;
  noteOnsInBlock_ = 0;
  counted_ = false;
  overrun_ = nullptr;
}

void MidiGuard::StartBlock() {
  noteOnsInBlock_ = 0;
  counted_ = false;
  budget_ = std::min(budget_ + kBudgetPerBlock, kBudgetBurst);
}

void MidiGuard::CountVoices(fluid_synth_t* synth) {
  std::array<fluid_voice_t*, 512> playing{};
  polyphony_ = std::min(fluid_synth_get_polyphony(synth), static_cast<int>(playing.size()));
  fluid_synth_get_voicelist(synth, playing.data(), static_cast<int>(playing.size()), -1);
  voices_.fill(0);
  allVoices_ = 0;
  counted_ = true;
  for (fluid_voice_t* voice : playing) {
    if (!voice) break;
    ++voices_[static_cast<size_t>(fluid_voice_get_channel(voice) & 15)];
    ++allVoices_;
  }
}

bool MidiGuard::Spend(double units) {
  budget_ -= units;
  if (budget_ < 0) overrun_ = kAsksMore;
  return overrun_ == nullptr;
}

bool MidiGuard::Charge(fluid_synth_t* synth, uint32_t word) {
  if (overrun_) return false;
  const uint32_t status = word & 0xFF;
  const uint32_t kind = status >> 4;
  if (kind == 0x9 && (word >> 16 & 0xFF) > 0) {
    if (!counted_) CountVoices(synth);
    double units = kNoteOnUnits;
    if (allVoices_ >= polyphony_) units += kStolenVoiceUnits;
    ++voices_[status & 15];
    ++allVoices_;
    if (++noteOnsInBlock_ > kNoteOnsPerBlock) overrun_ = kAsksMore;
    return Spend(units);
  }
  if (kind == 0xA || kind == 0xB || kind == 0xD || kind == 0xE) {
    if (!counted_) CountVoices(synth);
    return Spend(kEventUnits + voices_[status & 15]);
  }
  return Spend(kEventUnits);
}

bool MidiGuard::ChargeRestart() {
  if (overrun_) return false;
  counted_ = false;  // the reset ends every voice
  return Spend(kRestartUnits);
}

}  // namespace platform
