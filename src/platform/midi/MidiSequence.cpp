#include "platform/midi/MidiSequence.h"

#include <algorithm>
#include <limits>

#include "platform/midi/MidiFile.h"

namespace platform {

namespace {

// The meta events the player keeps: text and lyrics (for its callbacks),
// the tempo and the end of the track. They all count for where a track ends.
bool KeptMeta(uint8_t type) { return type == 0x01 || type == 0x05 || type == 0x51 || type == 0x2F; }

}  // namespace

std::string ReadMidiSequence(const uint8_t* data, size_t size, MidiSequence& out) {
  out = MidiSequence{};
  // Songs take three to four bytes an event; a few more events than that
  // grow the list once.
  out.events.reserve(size / 3);
  // Tracks come in file order; one without a kept event ends at once and
  // needs no entry.
  unsigned current = std::numeric_limits<unsigned>::max();
  const auto keep = [&](const MidiFileEvent& e, uint32_t word) {
    const auto tick = static_cast<uint32_t>(e.tick);
    if (e.track != current) {
      current = e.track;
      const auto at = static_cast<uint32_t>(out.events.size());
      out.tracks.push_back({at, at, 0});
    }
    MidiSequence::Track& track = out.tracks.back();
    track.endTick = tick;
    out.endTick = std::max(out.endTick, tick);
    if (word != 0) {
      out.events.push_back({tick, word});
      track.end = static_cast<uint32_t>(out.events.size());
    }
  };
  const MidiFileReading reading = ReadMidiFile(data, size, [&](const MidiFileEvent& e) {
    if (e.status == 0xFF) {
      if (!KeptMeta(e.metaType)) return;
      // A tempo is three bytes (the reader refuses any other length).
      const uint32_t tempo = e.metaType == 0x51 ? uint32_t{e.body[0]} << 16 | uint32_t{e.body[1]} << 8 | e.body[2] : 0;
      keep(e, e.metaType == 0x51 ? 0xFFu | tempo << 8 : 0);
    } else if (e.status == 0xF0) {
      size_t length = e.length;
      if (length > 0 && e.body[length - 1] == 0xF7) --length;
      keep(e, 0xF0u | static_cast<uint32_t>(out.sysex.size()) << 8);
      out.sysex.push_back({static_cast<uint32_t>(e.body - data), static_cast<uint32_t>(length)});
    } else {
      const uint32_t data1 = e.length > 0 ? e.body[0] : 0;
      const uint32_t data2 = e.length > 1 ? e.body[1] : 0;
      keep(e, e.status | data1 << 8 | data2 << 16);
    }
  });
  if (!reading.fault.empty()) {
    out = MidiSequence{};
    return reading.fault;
  }
  out.division = reading.division;
  return {};
}

MidiSequencer::MidiSequencer(const MidiSequence& sequence, bool looping, int startTick, double tempo)
    : sequence_(sequence),
      looping_(looping),
      pastTheEnd_(startTick > 0 && static_cast<uint32_t>(startTick) >= sequence.endTick),
      seekTicks_(startTick > 0 && !pastTheEnd_ ? startTick - 1 : -1),
      next_(sequence.tracks.size(), 0),
      tempo_(static_cast<float>(tempo)) {
  if (seekTicks_ < 0) return;
  const auto until = static_cast<uint32_t>(seekTicks_);
  seekNext_.resize(sequence.tracks.size());
  // The player meets the tracks' tempo changes track by track: the last
  // one before the start in the last track holding one is the tempo there.
  for (size_t t = 0; t < sequence.tracks.size(); ++t) {
    const MidiSequence::Track& track = sequence.tracks[t];
    const auto first = sequence.events.begin() + track.first;
    const auto past = std::upper_bound(first, sequence.events.begin() + track.end, until,
                                       [](uint32_t tick, const MidiSequence::Event& e) { return tick < e.tick; });
    seekNext_[t] = static_cast<uint32_t>(past - sequence.events.begin());
    for (auto e = past; e != first; --e)
      if (((e - 1)->word & 0xFF) == 0xFF) {
        seekTempo_ = static_cast<int>((e - 1)->word >> 8);
        break;
      }
  }
}

// The player takes a new tempo from the time and tick of its last turn.
void MidiSequencer::UpdateTempo() {
  deltatime_ = static_cast<float>(miditempo_) / static_cast<float>(sequence_.division) / 1000.0f;
  deltatime_ /= tempo_;
  startMsec_ = curMsec_;
  startTicks_ = curTicks_;
}

void MidiSequencer::SetTempo(double tempo) {
  tempo_ = static_cast<float>(tempo);
  UpdateTempo();
}

// A start, or a start again: every track from its first event, at the
// default tempo until the song sets its own.
void MidiSequencer::Load(uint32_t msec) {
  loaded_ = true;
  for (size_t t = 0; t < next_.size(); ++t) next_[t] = sequence_.tracks[t].first;
  miditempo_ = 500000;
  UpdateTempo();
  startMsec_ = msec;
  startTicks_ = curTicks_ = 0;
}

bool MidiSequencer::TrackEnded(size_t track) const {
  const MidiSequence::Track& t = sequence_.tracks[track];
  const auto until = static_cast<uint32_t>(seekTicks_ >= 0 ? seekTicks_ : curTicks_);
  return next_[track] == t.end && t.endTick <= until;
}

}  // namespace platform
