#include "support/MidiFloods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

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

Bytes MidiNoteFlood(int notes, int lowestKey, int keys, bool released) {
  const auto key = [=](int i) { return static_cast<uint8_t>((lowestKey + i % std::max(keys, 1)) & 0x7F); };
  // Released: the note-offs follow a tick later, in the same order.
  return OneTrackOf({}, released ? 2 * notes : notes, [&](int i) {
    if (i < notes) return std::array<uint8_t, 4>{0x00, 0x90, key(i), 0x64};
    return std::array<uint8_t, 4>{static_cast<uint8_t>(i == notes ? 1 : 0), 0x80, key(i - notes), 0x00};
  });
}

Bytes MidiSpreadNoteFlood() {
  constexpr int kNotes = 100000, kTicks = 1920;
  Bytes track;
  track.reserve(kNotes * 8 + 8);
  int struck = 0;
  uint32_t last = 0;
  std::vector<std::pair<int, int>> sounding;  // channel and key, released at the next tick
  for (uint32_t tick = 0; tick <= kTicks; ++tick) {
    for (const auto& [channel, key] : sounding) {
      AppendMidiVarLen(track, tick - last);
      last = tick;
      track.insert(track.end(), {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x00});
    }
    sounding.clear();
    const int until = static_cast<int>(static_cast<int64_t>(kNotes) * (tick + 1) / kTicks);
    for (; tick < kTicks && struck < until; ++struck) {
      const int channel = struck % 16, key = 36 + struck % 60;
      AppendMidiVarLen(track, tick - last);
      last = tick;
      track.insert(track.end(), {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 0x64});
      sounding.emplace_back(channel, key);
    }
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

Bytes MidiTempoFlood(int events) {
  return OneTrackOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}, events, [](int i) {
    return std::array<uint8_t, 4>{0x01, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), 0x3C, 0x64};
  });
}

Bytes MidiControllerLoop(int controllers) {
  return OneTrackOf({}, controllers, [](int i) { return std::array<uint8_t, 4>{0x00, 0xB0, 0x07, Low7(i)}; });
}

Bytes MidiTempoFloodVariant() {
  std::ifstream file(PLAYER_SOURCE_DIR "/fuzz/corpus/midi_play_fuzz/tempo_flood_variant.mid", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace soundtest
