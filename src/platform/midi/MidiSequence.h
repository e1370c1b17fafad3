#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A song as the synthesiser library's player keeps it, read once and kept
// compact (8 bytes an event): per track, in file order, the channel
// messages, the system-exclusive messages and the tempo changes; and the
// tick each track ends at, which text, lyric and end-of-track events also
// set (the player keeps those and drops every other meta event).
struct MidiSequence {
  struct Event {
    uint32_t tick;
    // Low byte the status: 0x80-0xEF a channel message with data1 << 8 and
    // data2 << 16; 0xF0 system exclusive, index into `sysex` << 8; 0xFF a
    // tempo, microseconds a beat << 8.
    uint32_t word;
  };
  // A system-exclusive message's bytes within the file, without the
  // opening 0xF0 and the closing 0xF7.
  struct Sysex {
    uint32_t offset;
    uint32_t length;
  };
  struct Track {
    uint32_t first;    // index of its first event in `events`
    uint32_t end;      // past its last
    uint32_t endTick;  // where it ends: its last kept event, 0 without one
  };
  std::vector<Event> events;
  std::vector<Track> tracks;
  std::vector<Sysex> sysex;
  int division = 0;
  uint32_t endTick = 0;  // where the song ends: the latest track end
};

// Reads an untrusted standard MIDI file whole (ReadMidiFile's rules) into
// `out`; the fault when it does not read. Files over kMaxMidiFileBytes are
// refused before this.
std::string ReadMidiSequence(const uint8_t* data, size_t size, MidiSequence& out);

// MidiTickAtMs of the song the sequence holds, without reading its file again.
int MidiTickAtMs(const MidiSequence& sequence, int64_t ms);

// Hands a sequence's events over with the timing of the synthesiser
// library's own player on its sample clock, to the block: the same ticks,
// the same rounding, tempo changes taking effect where it takes them, the
// events of one turn track by track. Its turn before each block of the
// synthesiser comes with the song's time at the start of the block before:
// the library's player sends at that time, and what it sends is heard from
// the next block.
class MidiSequencer {
 public:
  enum class Turn {
    kPlaying,
    kEnded,              // the song is over (not looping)
    kStopped,            // `send` or `restart` refused to go on
    kStartsAgainAtOnce,  // looping, it ends where it starts: it would start again without end
  };

  // From `startTick` (0: the start; else what comes before it is skipped,
  // the player seeking one tick before it), looping or once, at `tempo`
  // times the song's own tempo. A start from a position finds its place
  // here, ahead of the turns, whatever the song's length. A start at the
  // song's end or past it has nothing left to play: the song ends at its
  // first turn, and looping starts again from its start there.
  MidiSequencer(const MidiSequence& sequence, bool looping, int startTick, double tempo);

  // One turn at `msec` milliseconds of the song's time. `send(event)` gets
  // each event in order; `ended(again)` runs as the song ends, `again` when
  // it starts again at once (looping). Either returns false to stop the
  // song there.
  template <typename Send, typename Ended>
  Turn Step(uint32_t msec, Send&& send, Ended&& ended);

  void SetTempo(double tempo);
  // The next turn is a start from a position's: the player then ends every
  // note on every channel first.
  bool Seeking() const { return seekTicks_ >= 0; }

 private:
  void Load(uint32_t msec);
  void UpdateTempo();
  bool TrackEnded(size_t track) const;

  const MidiSequence& sequence_;
  bool looping_;
  bool loaded_ = false;
  bool pastTheEnd_;                 // started at the end or past it, before its first turn
  int seekTicks_;                   // -1: none
  std::vector<uint32_t> next_;      // per track, its next event
  std::vector<uint32_t> seekNext_;  // where the seek leaves each track
  int seekTempo_ = -1;              // the tempo it leaves; -1: none met
  int miditempo_ = 500000;
  float tempo_ = 1.0f;
  float deltatime_ = 4.0f;  // milliseconds a tick
  uint32_t startMsec_ = 0, curMsec_ = 0;
  int startTicks_ = 0, curTicks_ = 0;
};

template <typename Send, typename Ended>
MidiSequencer::Turn MidiSequencer::Step(uint32_t msec, Send&& send, Ended&& ended) {
  bool load = !loaded_;
  if (pastTheEnd_) {
    // Nothing of the song is left: it ends before it sends a thing.
    pastTheEnd_ = false;
    if (!ended(looping_)) return Turn::kStopped;
    if (!looping_) return Turn::kEnded;
  }
  do {
    if (load) {
      load = false;
      if (loaded_) {
        // A song that ends where it starts would start again without end.
        if (sequence_.endTick == 0) return Turn::kStartsAgainAtOnce;
      }
      Load(msec);
    }
    curMsec_ = msec;
    const double ticks = static_cast<double>(curMsec_ - startMsec_) / deltatime_ + 0.5;
    curTicks_ = static_cast<int>(std::min<double>(
        static_cast<double>(startTicks_) + (ticks < 2147483647.0 ? ticks : 2147483647.0), 2147483647.0));
    bool playing = false;
    if (seekTicks_ >= 0) {
      // The seek passes over what comes before the start without playing
      // it (the state there is handed over apart), keeping its tempo.
      next_ = seekNext_;
      if (seekTempo_ >= 0) {
        miditempo_ = seekTempo_;
        UpdateTempo();
      }
      for (size_t t = 0; t < sequence_.tracks.size(); ++t) playing = playing || !TrackEnded(t);
      startTicks_ = curTicks_ = seekTicks_;
      startMsec_ = msec;
      seekTicks_ = -1;
    } else {
      const auto until = static_cast<uint32_t>(curTicks_);
      for (size_t t = 0; t < sequence_.tracks.size(); ++t) {
        const MidiSequence::Track& track = sequence_.tracks[t];
        uint32_t& at = next_[t];
        for (; at < track.end && sequence_.events[at].tick <= until; ++at) {
          const MidiSequence::Event& event = sequence_.events[at];
          if (!send(event)) {
            ++at;
            return Turn::kStopped;
          }
          if ((event.word & 0xFF) == 0xFF) {
            miditempo_ = static_cast<int>(event.word >> 8);
            UpdateTempo();
          }
        }
        playing = playing || !TrackEnded(t);
      }
    }
    if (!playing) {
      if (!ended(looping_)) return Turn::kStopped;
      if (!looping_) return Turn::kEnded;
      load = true;
    }
  } while (load);
  return Turn::kPlaying;
}

}  // namespace platform
