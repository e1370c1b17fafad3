#include "platform/midi/MidiRender.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/midi/MidiGuard.h"
#include "platform/midi/MidiSequence.h"

namespace platform::midi {

namespace {

// Sends one event of the song to its synthesiser; false for a
// system-exclusive message the synthesiser does not act on.
bool Send(const Live& live, const MidiSequence::Event& event) {
  fluid_synth_t* synth = live.engine->synth;
  const uint32_t status = event.word & 0xFF;
  const int channel = static_cast<int>(status & 0x0F);
  const int data1 = static_cast<int>(event.word >> 8 & 0xFF);
  const int data2 = static_cast<int>(event.word >> 16 & 0xFF);
  switch (status >> 4) {
    case 0x8: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x9: fluid_synth_noteon(synth, channel, data1, data2); break;
    case 0xA: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD: fluid_synth_channel_pressure(synth, channel, data1); break;
    case 0xE: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    default:
      if (status == 0xF0) {
        const MidiSequence::Sysex& sysex = live.sequence->sysex[event.word >> 8];
        int handled = 0;
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(live.file->bytes.data() + sysex.offset),
                          static_cast<int>(sysex.length), nullptr, nullptr, &handled, 0);
        return handled != 0;
      }
      break;
  }
  return true;
}

// The controllers whose whole effect is to set a value that modulates the
// voices of their channel, which FluidSynth works out afresh from the
// channel's values at every change: modulation wheel, foot, volume,
// balance, pan, expression, effect controls, general purpose, sound
// controllers, effect depths. Not bank select, portamento time or control,
// breath (which strikes notes in breath mode), data entry and the
// parameter numbers, pedals and mode messages: they do more.
constexpr bool IsValueController(int controller) {
  return controller == 1 || controller == 4 || controller == 7 || controller == 8 ||
         (controller >= 10 && controller <= 13) || (controller >= 16 && controller <= 19) ||
         (controller >= 70 && controller <= 79) || (controller >= 91 && controller <= 95);
}

// A block's events, held back until the block's turn has read them all:
// a value that a later one of the same kind on the same channel (the same
// controller, the same key's pressure) replaces within the block never
// reaches the rendering, so only the last goes to the synthesiser, in its
// own place, everything else in order. Any other event of the channel (a
// note starts voices with the channel's values at that instant) and any
// system-exclusive message keep what comes before them. Dense songs then
// send at most one bend a channel a block at any tempo, and sound sample
// for sample the same.
class BlockEvents {
 public:
  void Add(const MidiSequence::Event& event) {
    const uint32_t status = event.word & 0xFF;
    const size_t channel = status & 0x0F;
    const int slot = ValueSlot(event.word);
    if (slot >= 0) {
      int& latest = latest_[channel][static_cast<size_t>(slot)];
      if (latest == 0) touched_.push_back(static_cast<uint16_t>(channel << 9 | static_cast<size_t>(slot)));
      const int kept = std::max(kept_[channel], keptAll_);
      if (latest > kept) events_[static_cast<size_t>(latest - 1)].word = kDropped;
      latest = static_cast<int>(events_.size()) + 1;
    } else if (status == 0xF0) {
      keptAll_ = static_cast<int>(events_.size()) + 1;
    } else if (status < 0xF0) {
      kept_[channel] = static_cast<int>(events_.size()) + 1;
    }
    events_.push_back(event);
  }
  bool Full() const { return events_.size() >= kMaxHeld; }
  // Sends what is held in order, each through the guard; false when the
  // guard stops the song.
  bool Flush(Live& live) {
    fluid_synth_t* synth = live.engine->synth;
    bool going = true;
    for (const MidiSequence::Event& event : events_) {
      if (event.word == kDropped) continue;
      live.guard.Before(synth, event.word);
      const bool acted = Send(live, event);
      if (!live.guard.Charge(synth, event.word, acted)) {
        going = false;
        break;
      }
    }
    Drop();
    return going;
  }
  void Drop() {
    events_.clear();
    for (const uint16_t slot : touched_) latest_[slot >> 9][slot & 0x1FF] = 0;
    touched_.clear();
    kept_.fill(0);
    keptAll_ = 0;
  }

 private:
  // A turn holds this many at most (a flood's block holds more, sent in
  // parts): a dense song at ten times its tempo holds about a thousand.
  static constexpr size_t kMaxHeld = 4096;
  // No event of a song has a status byte of 0.
  static constexpr uint32_t kDropped = 0;
  // Per channel: the bend, the channel pressure, each controller that sets
  // a value, each key's pressure.
  static constexpr size_t kSlots = 2 + 128 + 128;
  static int ValueSlot(uint32_t word) {
    const int data1 = static_cast<int>(word >> 8 & 0x7F);
    switch ((word & 0xFF) >> 4) {
      case 0xE: return 0;
      case 0xD: return 1;
      case 0xB: return IsValueController(data1) ? 2 + data1 : -1;
      case 0xA: return 2 + 128 + data1;
      default: return -1;
    }
  }

  std::vector<MidiSequence::Event> events_;
  // Per channel and value: its latest event held, as index + 1 (0: none).
  std::array<std::array<int, kSlots>, 16> latest_{};
  std::vector<uint16_t> touched_;
  // Per channel, and for all: the events up to the last that keeps what
  // comes before it, as index + 1.
  std::array<int, 16> kept_{};
  int keptAll_ = 0;
};

// The render is the audio thread's alone, under the render lock, and a
// turn holds its events only while it runs.
BlockEvents gHeld;

// The song's time at the start of block `block`, in whole milliseconds, as
// the library's player counts it from the synthesiser's samples.
uint32_t MsecOfBlock(uint64_t block) {
  return static_cast<uint32_t>(
      static_cast<long>(1000.0 * static_cast<double>(block * kMidiBlockFrames) / static_cast<double>(kMixRate)));
}

// The song's turn as its synthesiser begins a block, at the time of that
// block: what it sends is heard from the next one. Why it stops, or null.
const char* Turn(Live& live, uint32_t msec) {
  Engine& engine = *live.engine;
  if (live.tempoAsked != live.tempo) {
    live.tempo = live.tempoAsked;
    live.sequencer->SetTempo(live.tempo);
  }
  live.guard.StartBlock(live.tempo);
  if (live.sequencer->Seeking())
    for (int channel = 0; channel < 16; ++channel) fluid_synth_all_notes_off(engine.synth, channel);
  BlockEvents& held = gHeld;
  const auto turn = live.sequencer->Step(
      msec,
      [&](const MidiSequence::Event& event) {
        if (!live.guard.Read()) return false;
        held.Add(event);
        return !held.Full() || held.Flush(live);
      },
      [&](bool again) {
        if (!held.Flush(live)) return false;
        // Looping, the library's player only resets the synthesiser before
        // it starts the song again: the notes sounding, held by a pedal or
        // not, sound on through the reset. At its last end it lets go of
        // the pedals instead.
        if (again) {
          if (!live.guard.ChargeRestart(engine.synth)) return false;
          fluid_synth_system_reset(engine.synth);
          return true;
        }
        if (!live.guard.ChargeEnd(engine.synth)) return false;
        for (int channel = 0; channel < 16; ++channel) {
          fluid_synth_cc(engine.synth, channel, kMidiSustain, 0);
          fluid_synth_cc(engine.synth, channel, kMidiSostenuto, 0);
        }
        return true;
      });
  // What the sequencer stopped on is not sent.
  if (turn == MidiSequencer::Turn::kStopped || turn == MidiSequencer::Turn::kStartsAgainAtOnce) {
    held.Drop();
  } else if (!held.Flush(live)) {
    return live.guard.Overrun();
  }
  switch (turn) {
    case MidiSequencer::Turn::kPlaying: return nullptr;
    case MidiSequencer::Turn::kEnded:
      live.over = true;
      live.play->Advance(Play::kPlaying, Play::kEnded);
      return nullptr;
    case MidiSequencer::Turn::kStopped: return live.guard.Overrun();
    case MidiSequencer::Turn::kStartsAgainAtOnce: return "its player kept starting it again";
  }
  return nullptr;
}

}  // namespace

void OnTurn(unsigned int /*time*/, fluid_event_t* event, fluid_sequencer_t* clock, void* data) {
  // The clock also calls as it goes, with the song's synthesiser going.
  if (fluid_event_get_type(event) != FLUID_SEQ_TIMER) return;
  Live& live = *static_cast<Live*>(data);
  if (live.over || live.stop) return;
  live.stop = Turn(live, MsecOfBlock(live.engine->blocks - 1));
  // The next turn comes with the next block: the clock moves by at least a
  // millisecond a block.
  if (!live.stop && !live.over) fluid_sequencer_send_at(clock, event, fluid_sequencer_get_tick(clock) + 1, 1);
}

const char* RenderBlocks(Live& live, float* left, float* right, int frames, double tempo) {
  Engine& engine = *live.engine;
  live.tempoAsked = tempo;
  int at = 0;
  while (at < frames) {
    // A write at a block's start renders a new block, the song's turn first.
    if (engine.phase == 0) ++engine.blocks;
    const int n = std::min(kMidiBlockFrames - engine.phase, frames - at);
    fluid_synth_write_float(engine.synth, n, left + at, 0, 1, right + at, 0, 1);
    if (live.stop) return live.stop;
    engine.phase = (engine.phase + n) % kMidiBlockFrames;
    at += n;
  }
  return nullptr;
}

}  // namespace platform::midi
