/*
 * Turns a time in milliseconds into the song tick reached then, from either a raw MIDI file or a
 * parsed MidiSequence. Both entry points collect the tempo changes and hand them to TickAtMs,
 * which walks the tempo segments in tick order.
 */
#include <algorithm>
#include <vector>

#include "platform/midi/Midi.h"
#include "platform/midi/MidiFile.h"
#include "platform/midi/MidiSequence.h"

namespace platform {

namespace {

struct TempoChange {
  int64_t tick;
  int64_t microsPerQuarter;
};

// `tempos` in the order the tracks hold them, `lastTick` where the song ends.
int TickAtMs(std::vector<TempoChange> tempos, int division, int64_t lastTick, int64_t ms) {
  if (ms <= 0 || division == 0) return 0;
  // The stable sort keeps same-tick changes in track order, so the last of them sets the tempo.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // Microseconds elapsed, per tempo segment, until `ms` is reached.
  const double target = static_cast<double>(ms) * 1000.0;
  double micros = 0;
  int64_t tick = 0;
  // Until the first tempo change, 500000 µs per quarter applies: at division 480, 1000 ms gives
  // 1e6 × 480 / 500000 = 960 ticks.
  int64_t perQuarter = 500000;
  for (const TempoChange& change : tempos) {
    const double span = static_cast<double>(change.tick - tick) * static_cast<double>(perQuarter) / division;
    if (micros + span >= target) break;
    micros += span;
    tick = change.tick;
    // At least 1, so the division below never meets a zero tempo.
    perQuarter = std::max<int64_t>(change.microsPerQuarter, 1);
  }
  const double rest = (target - micros) * division / static_cast<double>(perQuarter);
  // A time past the song's end gives its last tick.
  return static_cast<int>(std::min<double>(static_cast<double>(lastTick), static_cast<double>(tick) + rest));
}

}  // namespace

int MidiTickAtMs(const uint8_t* data, size_t size, int64_t ms) {
  if (ms <= 0) return 0;
  std::vector<TempoChange> tempos;
  const MidiFileReading reading = ReadMidiFile(data, size, [&tempos](const MidiFileEvent& event) {
    if (event.status == 0xFF && event.metaType == 0x51)
      tempos.push_back({event.tick, int64_t{event.body[0]} << 16 | int64_t{event.body[1]} << 8 | event.body[2]});
  });
  // A file that does not read whole starts from tick 0.
  if (!reading.fault.empty()) return 0;
  return TickAtMs(std::move(tempos), reading.division, reading.lastTick, ms);
}

int MidiTickAtMs(const MidiSequence& sequence, int64_t ms) {
  if (ms <= 0) return 0;
  std::vector<TempoChange> tempos;
  for (const MidiSequence::Event& event : sequence.events)
    if ((event.word & 0xFF) == 0xFF) tempos.push_back({event.tick, event.word >> 8});
  return TickAtMs(std::move(tempos), sequence.division, sequence.endTick, ms);
}

}  // namespace platform
