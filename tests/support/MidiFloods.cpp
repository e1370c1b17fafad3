#include "support/MidiFloods.h"

#include <cstdint>

namespace soundtest {

Bytes MidiNoteFlood(int notes) {
  Bytes track;
  track.reserve(static_cast<size_t>(notes) * 4 + 4);
  for (int i = 0; i < notes; ++i) track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(i % 128), 0x64});
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

Bytes MidiTempoFlood(int events) {
  Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01};
  for (int i = 0; i < events; ++i)
    track.insert(track.end(), {0x01, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), 0x3C, 0x64});
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

Bytes MidiControllerLoop(int controllers) {
  Bytes track;
  track.reserve(static_cast<size_t>(controllers) * 4 + 4);
  for (int i = 0; i < controllers; ++i) track.insert(track.end(), {0x00, 0xB0, 0x07, static_cast<uint8_t>(i % 128)});
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

}  // namespace soundtest
