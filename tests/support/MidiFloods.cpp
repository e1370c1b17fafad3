#include "support/MidiFloods.h"

#include <array>
#include <cstdint>

namespace soundtest {

namespace {

// A one-track file: `head`, then `count` four-byte events made by `event`,
// then the end of the track.
template <typename Event>
Bytes OneTrackOf(Bytes head, int count, const Event& event) {
  head.reserve(head.size() + static_cast<size_t>(count) * 4 + 4);
  for (int i = 0; i < count; ++i) {
    const std::array<uint8_t, 4> bytes = event(i);
    head.insert(head.end(), bytes.begin(), bytes.end());
  }
  head.insert(head.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({head});
}

uint8_t Low7(int i) { return static_cast<uint8_t>(i % 128); }

}  // namespace

Bytes MidiNoteFlood(int notes) {
  return OneTrackOf({}, notes, [](int i) { return std::array<uint8_t, 4>{0x00, 0x90, Low7(i), 0x64}; });
}

Bytes MidiTempoFlood(int events) {
  return OneTrackOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}, events, [](int i) {
    return std::array<uint8_t, 4>{0x01, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), 0x3C, 0x64};
  });
}

Bytes MidiControllerLoop(int controllers) {
  return OneTrackOf({}, controllers, [](int i) { return std::array<uint8_t, 4>{0x00, 0xB0, 0x07, Low7(i)}; });
}

}  // namespace soundtest
