#include <algorithm>
#include <vector>

#include "platform/midi/Midi.h"
#include "platform/midi/MidiFile.h"

namespace platform {

namespace {

struct TempoChange {
  int64_t tick;
  int64_t microsPerQuarter;
};

}  // namespace

int MidiTickAtMs(const uint8_t* data, size_t size, int64_t ms) {
  if (ms <= 0) return 0;
  std::vector<TempoChange> tempos;
  const MidiFileReading reading = ReadMidiFile(data, size, [&tempos](const MidiFileEvent& event) {
    if (event.status == 0xFF && event.metaType == 0x51)
      tempos.push_back({event.tick, int64_t{event.body[0]} << 16 | int64_t{event.body[1]} << 8 | event.body[2]});
  });
  if (!reading.fault.empty() || reading.division == 0) return 0;
  const int division = reading.division;
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // Microseconds elapsed, per tempo segment, until `ms` is reached.
  const double target = static_cast<double>(ms) * 1000.0;
  double micros = 0;
  int64_t tick = 0;
  int64_t perQuarter = 500000;
  for (const TempoChange& change : tempos) {
    const double span = static_cast<double>(change.tick - tick) * static_cast<double>(perQuarter) / division;
    if (micros + span >= target) break;
    micros += span;
    tick = change.tick;
    perQuarter = std::max<int64_t>(change.microsPerQuarter, 1);
  }
  const double rest = (target - micros) * division / static_cast<double>(perQuarter);
  return static_cast<int>(std::min<double>(static_cast<double>(reading.lastTick), static_cast<double>(tick) + rest));
}

}  // namespace platform
