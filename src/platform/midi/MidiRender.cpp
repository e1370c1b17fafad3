#include "platform/midi/MidiRender.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdint>

#include "platform/audio/Audio.h"
#include "platform/midi/MidiGuard.h"
#include "platform/midi/MidiSequence.h"

namespace platform::midi {

namespace {

constexpr int kSustain = 64;
constexpr int kSostenuto = 66;

// Sends one event of the song to its synthesiser.
void Send(const Live& live, const MidiSequence::Event& event) {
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
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(live.file->bytes.data() + sysex.offset),
                          static_cast<int>(sysex.length), nullptr, nullptr, nullptr, 0);
      }
      break;
  }
}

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
  live.guard.StartBlock();
  if (live.tempoAsked != live.tempo) {
    live.tempo = live.tempoAsked;
    live.sequencer->SetTempo(live.tempo);
  }
  if (live.sequencer->Seeking())
    for (int channel = 0; channel < 16; ++channel) fluid_synth_all_notes_off(engine.synth, channel);
  const auto turn = live.sequencer->Step(
      msec,
      [&](const MidiSequence::Event& event) {
        if (!live.guard.Charge(engine.synth, event.word)) return false;
        Send(live, event);
        return true;
      },
      [&](bool again) {
        // Looping, the library's player only resets the synthesiser before
        // it starts the song again: the notes sounding, held by a pedal or
        // not, sound on through the reset. At its last end it lets go of
        // the pedals instead.
        if (again) {
          if (!live.guard.ChargeRestart()) return false;
          fluid_synth_system_reset(engine.synth);
          return true;
        }
        for (int channel = 0; channel < 16; ++channel) {
          fluid_synth_cc(engine.synth, channel, kSustain, 0);
          fluid_synth_cc(engine.synth, channel, kSostenuto, 0);
        }
        return true;
      });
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

void OnTurn(unsigned int, fluid_event_t* event, fluid_sequencer_t* clock, void* data) {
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
