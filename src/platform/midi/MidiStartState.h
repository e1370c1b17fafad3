#pragma once

#include <fluidsynth.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// One message for the synthesiser: a channel message (status 0x80-0xEF and
// its data bytes) or, with status 0xF0, a system-exclusive message whose
// bytes, without the opening 0xF0 and the closing 0xF7, are `sysex`.
struct MidiMessage {
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  std::vector<uint8_t> sysex;
  bool operator==(const MidiMessage&) const = default;
};

// What a song's events before `tick` leave on the synthesiser's channels, as
// the few messages that set it: for a start from that tick, handed over in
// place of every event before it. Per channel: the last program with the
// bank it was chosen from; what data entry set (the generators of the
// SoundFont's NRPN and of fine and coarse tuning, the bend range, tuning
// bank and program), each under its own selection; the last value of every
// other controller; the RPN and NRPN selection as later data entries find
// it, with the sum of NRPN 120's generator number; pitch bend, channel and
// key pressure; the last mode message. A reset of all controllers, or a
// General MIDI system reset (then first of all), is handed over itself,
// with only what the song set after it. System-exclusive messages are kept
// in their order, the last of each text, at most 64 of them. The messages
// number a few thousand at most whatever the song holds. `data` must read
// whole (ReadMidiFile); the player hands events of one tick over track by
// track, and so are they taken here.
std::vector<MidiMessage> MidiStateBefore(const uint8_t* data, size_t size, int tick);

// Hands the messages MidiStateBefore made to `synth` (notes it has none of).
void HandOverMidiState(fluid_synth_t* synth, const std::vector<MidiMessage>& messages);

}  // namespace platform
