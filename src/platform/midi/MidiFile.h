#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// One event of a standard MIDI file, running status resolved.
struct MidiFileEvent {
  int64_t tick;         // from the start of its track
  uint8_t status;       // 0x80-0xEF, 0xF0 (system exclusive) or 0xFF (meta)
  uint8_t metaType;     // meta events only
  const uint8_t* body;  // the bytes after the status (and meta type, length)
  size_t length;
  unsigned track;  // from 0, in file order
};

struct MidiFileReading {
  std::string fault;     // empty when the whole file reads
  int division = 0;      // ticks per quarter note
  int64_t lastTick = 0;  // the latest event of any track: where the song ends
};

// ReadMidiFile's checks of the header alone (its first 14 bytes): the
// fault, empty when it passes.
std::string CheckMidiHeader(const uint8_t* data, size_t size);

// Reads an untrusted standard MIDI file by the rules the synthesiser
// library's own player reads one, so that a song sounds here as it does
// there and a file it would not read whole is refused. Its rules beyond the
// standard: the header is exactly 6 bytes, of format 0 to 2 with ticks per
// quarter note (no SMPTE time, and not 0) and 1 to 127 tracks; the tracks are the first
// chunks after it; running status also follows meta and system-exclusive
// events; 0xF1-0xFE are not read; five meta events have fixed lengths; an
// event that starts before its track's length runs out is read whole from
// the bytes after it, so only the file's end cuts one short. Times stay
// below 2^31 ticks. `onEvent` sees each event up to the first fault.
MidiFileReading ReadMidiFile(const uint8_t* data, size_t size,
                             const std::function<void(const MidiFileEvent&)>& onEvent = {});

}  // namespace platform
