#include "platform/midi/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// The player takes a track count from 128 on as negative: no tracks at all.
constexpr unsigned kMaxTracks = 127;

uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::string Describe(const char* format, unsigned a, unsigned b = 0) {
  char text[96];
  (void)std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The length the player insists on for a meta event, -1 for any length.
int FixedMetaLength(uint8_t type) {
  switch (type) {
    case 0x2F: return 0;  // end of track
    case 0x51: return 3;  // tempo
    case 0x54: return 5;  // SMPTE offset
    case 0x58: return 4;  // time signature
    case 0x59: return 2;  // key signature
    default: return -1;
  }
}

class TrackReader {
 public:
  // `end` is where the track's chunk says it ends, `size` the file's size.
  TrackReader(const uint8_t* data, size_t size, size_t begin, size_t end, unsigned track, MidiFileReading& reading,
              const std::function<void(const MidiFileEvent&)>& onEvent)
      : data_(data), size_(size), at_(begin), end_(end), track_(track), reading_(reading), onEvent_(onEvent) {}

  // Where the reading stopped: the next chunk starts at the track's end or,
  // when its last event ran past that, right after that event.
  size_t Position() const { return std::max(at_, end_); }

  // Empty when the track reads to its end or to its end-of-track event. The
  // player starts an event whenever it is short of the track's end and reads
  // it whole from what follows, so only the file's end cuts an event short.
  std::string Read() {
    while (at_ < end_) {
      eventAt_ = at_;
      uint32_t delta = 0;
      if (!ReadVarLen(delta)) return fault_;
      tick_ += delta;
      if (tick_ > INT32_MAX) return Fault("a time past 2^31 ticks");
      reading_.lastTick = std::max(reading_.lastTick, tick_);
      if (at_ >= size_) return PastEnd();
      uint8_t status = data_[at_];
      if (status & 0x80) {
        ++at_;
      } else if (running_ == 0) {
        return Fault("a data byte without a running status");
      } else {
        status = running_;  // the data byte starts the event's body
      }
      running_ = status;
      if (status == 0xFF) {
        if (at_ >= size_) return PastEnd();
        const uint8_t type = data_[at_++];
        uint32_t length = 0;
        if (!ReadVarLen(length)) return fault_;
        if (length > size_ - at_) return PastEnd();
        const int fixed = FixedMetaLength(type);
        if (fixed >= 0 && length != static_cast<uint32_t>(fixed))
          return Fault(Describe("meta event 0x%02X of %u bytes", type, length).c_str());
        Visit(status, type, length);
        if (type == 0x2F) return {};  // the player reads no further
      } else if (status == 0xF0) {
        uint32_t length = 0;
        if (!ReadVarLen(length)) return fault_;
        if (length > size_ - at_) return PastEnd();
        Visit(status, 0, length);
      } else if (status > 0xF0) {
        return Fault(Describe("status byte 0x%02X", status).c_str());
      } else {
        const int kind = status >> 4;
        const size_t length = (kind == 0xC || kind == 0xD) ? 1 : 2;
        if (length > size_ - at_) return PastEnd();
        Visit(status, 0, length);
      }
    }
    return {};
  }

 private:
  std::string Fault(const char* what) {
    fault_ = std::string(what) + " at byte " + std::to_string(eventAt_);
    return fault_;
  }
  std::string PastEnd() { return Fault("an event cut short by the end of the file"); }

  // A variable-length quantity of at most four bytes, as the player reads.
  bool ReadVarLen(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_ >= size_) {
        PastEnd();
        return false;
      }
      const uint8_t b = data_[at_++];
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    Fault("a number longer than four bytes");
    return false;
  }

  void Visit(uint8_t status, uint8_t metaType, size_t length) {
    if (onEvent_) onEvent_(MidiFileEvent{tick_, status, metaType, data_ + at_, length, track_});
    at_ += length;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_;
  size_t end_;
  unsigned track_;
  size_t eventAt_ = 0;
  int64_t tick_ = 0;
  uint8_t running_ = 0;
  std::string fault_;
  MidiFileReading& reading_;
  const std::function<void(const MidiFileEvent&)>& onEvent_;
};

}  // namespace

std::string CheckMidiHeader(const uint8_t* data, size_t size) {
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return "no MIDI file header";
  if (BigEndian(data + 4, 4) != 6) return "a header of other than 6 bytes";
  const unsigned format = BigEndian(data + 8, 2);
  if (format > 2) return Describe("format %u", format);
  const unsigned tracks = BigEndian(data + 10, 2);
  if (tracks == 0 || tracks > kMaxTracks) return Describe("%u tracks", tracks);
  if (data[12] & 0x80) return "SMPTE time";
  // No time could pass in such a song: its player would hold its first
  // notes for ever.
  if (BigEndian(data + 12, 2) == 0) return "0 ticks a quarter note";
  return {};
}

MidiFileReading ReadMidiFile(const uint8_t* data, size_t size,
                             const std::function<void(const MidiFileEvent&)>& onEvent) {
  MidiFileReading reading;
  auto refuse = [&reading](std::string fault) {
    reading.fault = std::move(fault);
    return reading;
  };
  if (std::string fault = CheckMidiHeader(data, size); !fault.empty()) return refuse(std::move(fault));
  const unsigned tracks = BigEndian(data + 10, 2);
  reading.division = static_cast<int>(BigEndian(data + 12, 2));
  size_t at = 14;
  for (unsigned t = 1; t <= tracks; ++t) {
    if (at > size || size - at < 8 || std::memcmp(data + at, "MTrk", 4) != 0)
      return refuse(Describe("no track %u at byte %u", t, static_cast<unsigned>(at)));
    // The player takes a length from 2^31 on as negative: an empty track.
    const uint32_t length = BigEndian(data + at + 4, 4);
    if (length > INT32_MAX) return refuse(Describe("track %u of %u bytes", t, length));
    const size_t begin = at + 8;
    TrackReader track(data, size, begin, begin + length, t - 1, reading, onEvent);
    std::string fault = track.Read();
    if (!fault.empty()) return refuse(Describe("track %u: ", t) + fault);
    at = track.Position();
  }
  return reading;
}

}  // namespace platform
