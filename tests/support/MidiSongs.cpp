#include "support/MidiSongs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace soundtest {

namespace {

constexpr int kDrumChannel = 9;
constexpr int kBeatsPerBar = 4;

// One track's events in order of time, each after its delta time; the track
// ends with the end-of-track event.
class TrackWriter {
 public:
  explicit TrackWriter(size_t expectedBytes) { bytes_.reserve(expectedBytes + 4); }

  void Channel(int64_t tick, uint8_t status, uint8_t data) {
    Delta(tick);
    bytes_.insert(bytes_.end(), {status, data});
  }
  void Channel(int64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    Delta(tick);
    bytes_.insert(bytes_.end(), {status, data1, data2});
  }
  void Meta(int64_t tick, uint8_t type, std::initializer_list<uint8_t> body) {
    Delta(tick);
    bytes_.insert(bytes_.end(), {0xFF, type, static_cast<uint8_t>(body.size())});
    bytes_.insert(bytes_.end(), body);
  }
  Bytes End(int64_t tick) {
    Meta(tick, 0x2F, {});
    return std::move(bytes_);
  }

 private:
  void Delta(int64_t tick) {
    AppendMidiVarLen(bytes_, static_cast<uint32_t>(std::max<int64_t>(0, tick - last_)));
    last_ = std::max(last_, tick);
  }

  Bytes bytes_;
  int64_t last_ = 0;
};

int VarLenBytes(int64_t value) {
  int n = 1;
  while (value >= 128) {
    value >>= 7;
    ++n;
  }
  return n;
}

uint8_t Data(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 127)); }

struct Song {
  int ticksPerBeat = 480;
  int bpm = 120;
  int64_t endTick = 0;
  int barsPerChord = 1;  // a chord held this many bars, then struck again
};

Song SongOf(int ticksPerBeat, int bpm, int seconds, int barsPerChord) {
  Song song;
  song.ticksPerBeat = std::clamp(ticksPerBeat, 1, 0x7FFF);
  song.bpm = std::clamp(bpm, 1, 1000);
  song.endTick = int64_t{std::max(seconds, 0)} * song.bpm * song.ticksPerBeat / 60;
  song.barsPerChord = barsPerChord;
  return song;
}

// What a part sends besides its notes, every `everyTicks` ticks (0: none).
struct Streams {
  int everyTicks = 0;
  bool bend = false;
  bool expression = false;
  bool modulation = false;
  int Count() const { return everyTicks > 0 ? int{bend} + int{expression} + int{modulation} : 0; }
};

// One track's instrument: the program set at its start (-1 when another
// track of the channel sets it) and which notes of the chord it holds (for
// the drums: which parts of the kit it plays).
struct Part {
  int channel;
  int program;
  int transpose;  // semitones from the chords around middle C: the register
  std::vector<int> layers;
};

// A band as game music has it, one General MIDI program per channel; the
// program on the drum channel picks the standard kit.
const std::array<Part, 16> kBand = {{
    {0, 0, 0, {}},      // acoustic grand piano
    {1, 33, -24, {}},   // fingered electric bass
    {2, 48, 0, {}},     // string ensemble
    {3, 61, -12, {}},   // brass section
    {4, 24, -12, {}},   // nylon guitar
    {5, 16, 0, {}},     // drawbar organ
    {6, 52, 0, {}},     // choir
    {7, 73, 12, {}},    // flute
    {8, 56, 0, {}},     // trumpet
    {9, 0, 0, {}},      // drums
    {10, 49, 12, {}},   // slow strings
    {11, 60, -12, {}},  // French horn
    {12, 71, 0, {}},    // clarinet
    {13, 46, 12, {}},   // harp
    {14, 4, 0, {}},     // electric piano
    {15, 11, 12, {}},   // vibraphone
}};

// I - vi - IV - V in C, voiced around middle C.
constexpr int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};

// The note a melodic layer holds in chord `chord`: layers 0-2 the chord,
// further layers the same notes an octave up, then down.
int MelodicKey(const Part& part, int64_t chord, int layer) {
  constexpr int kOctaves[3] = {0, 12, -12};
  return kChords[chord % 4][layer % 3] + part.transpose + kOctaves[(layer / 3) % 3];
}

struct Hit {
  int key;
  int velocity;
};

// The drum a layer strikes on eighth `eighth` of the song, if any: kick and
// snare; closed hi-hat; ride on the beats with a crash every fourth bar.
std::optional<Hit> DrumHit(int layer, int64_t eighth) {
  const int64_t inBar = eighth % (2 * kBeatsPerBar);
  switch (layer % 3) {
    case 0:
      if (inBar == 0 || inBar == 4) return Hit{36, 100};
      if (inBar == 2 || inBar == 6) return Hit{38, 94};
      return std::nullopt;
    case 1: return Hit{42, inBar % 2 ? 72 : 84};
    default:
      if (inBar % 2) return std::nullopt;
      if (eighth % (8 * kBeatsPerBar) == 0) return Hit{49, 96};
      return Hit{51, 80};
  }
}

// A curve over `period` ticks around `centre`, sampled once per tick so that
// millions of events cost a table look-up each.
std::vector<int> Curve(int period, int centre, int swing) {
  std::vector<int> curve(static_cast<size_t>(std::max(period, 1)));
  for (size_t i = 0; i < curve.size(); ++i)
    curve[i] = centre + static_cast<int>(std::lround(
                            swing * std::sin(2 * M_PI * static_cast<double>(i) / static_cast<double>(curve.size()))));
  return curve;
}

struct Curves {
  std::vector<int> bend, expression, modulation;
  explicit Curves(const Song& song)
      : bend(Curve(song.ticksPerBeat, 8192, 320)),
        expression(Curve(2 * kBeatsPerBar * song.ticksPerBeat, 100, 20)),
        modulation(Curve(kBeatsPerBar * song.ticksPerBeat, 32, 24)) {}
};

// Each channel's curves start a sixteenth of their period after the last.
int At(const std::vector<int>& curve, int64_t tick, int channel) {
  const auto period = static_cast<int64_t>(curve.size());
  return curve[static_cast<size_t>((tick + channel * period / 16) % period)];
}

int64_t NextMultiple(int64_t tick, int64_t step) { return (tick / step + 1) * step; }

Bytes PartTrack(const Song& song, const Curves& curves, const Part& part, int volume, const Streams& streams) {
  const int channel = part.channel & 0x0F;
  const bool drums = channel == kDrumChannel;
  const auto noteOn = static_cast<uint8_t>(0x90 | channel);
  const auto noteOff = static_cast<uint8_t>(0x80 | channel);
  const auto control = static_cast<uint8_t>(0xB0 | channel);
  const int64_t strikeTicks =
      drums ? std::max(1, song.ticksPerBeat / 2) : int64_t{song.barsPerChord} * kBeatsPerBar * song.ticksPerBeat;
  const int64_t strikes = song.endTick / strikeTicks + 1;
  const int64_t streamEvents = streams.Count() > 0 ? (song.endTick / streams.everyTicks + 1) * streams.Count() : 0;
  TrackWriter track(static_cast<size_t>(streamEvents * (3 + VarLenBytes(streams.everyTicks)) +
                                        strikes * static_cast<int64_t>(part.layers.size()) * 2 * 8 + 64));

  if (part.program >= 0) {
    track.Channel(0, static_cast<uint8_t>(0xC0 | channel), Data(part.program));
    track.Channel(0, control, 7, Data(volume + (drums ? 12 : 0)));
    track.Channel(0, control, 10, Data(64 + (channel % 5 - 2) * 16));
  }
  const int velocity = 80 + channel * 5 % 21;
  std::vector<Hit> sounding;
  auto release = [&](int64_t tick) {
    for (const Hit& hit : sounding) track.Channel(tick, noteOff, Data(hit.key), 64);
    sounding.clear();
  };
  for (int64_t tick = 0; tick < song.endTick;) {
    if (tick % strikeTicks == 0) {
      release(tick);
      const int64_t strike = tick / strikeTicks;
      for (int layer : part.layers) {
        const std::optional<Hit> hit = drums ? DrumHit(layer, strike) : Hit{MelodicKey(part, strike, layer), velocity};
        if (!hit) continue;
        track.Channel(tick, noteOn, Data(hit->key), Data(hit->velocity));
        sounding.push_back(*hit);
      }
    }
    int64_t next = std::min(song.endTick, NextMultiple(tick, strikeTicks));
    if (streams.Count() > 0 && tick % streams.everyTicks == 0) {
      if (streams.bend) {
        const int bend = std::clamp(At(curves.bend, tick, channel), 0, 0x3FFF);
        track.Channel(tick, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(bend & 0x7F),
                      static_cast<uint8_t>(bend >> 7));
      }
      if (streams.expression) track.Channel(tick, control, 11, Data(At(curves.expression, tick, channel)));
      if (streams.modulation) track.Channel(tick, control, 1, Data(At(curves.modulation, tick, channel)));
    }
    if (streams.Count() > 0) next = std::min(next, NextMultiple(tick, streams.everyTicks));
    tick = next;
  }
  release(song.endTick);
  return track.End(song.endTick);
}

Bytes TempoTrack(const Song& song) {
  TrackWriter track(32);
  const auto microseconds = static_cast<uint32_t>(60000000 / song.bpm);
  track.Meta(0, 0x51,
             {static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
              static_cast<uint8_t>(microseconds)});
  track.Meta(0, 0x58, {4, 2, 24, 8});
  return track.End(song.endTick);
}

Bytes SongOfParts(const Song& song, const std::vector<Part>& parts, const Streams& streams) {
  const Curves curves(song);
  std::vector<Bytes> tracks;
  tracks.reserve(parts.size() + 1);
  tracks.push_back(TempoTrack(song));
  // Mixed as a song of so many parts would be: sixteen parts at the default
  // volume of 100 would sum past full scale, a piano alone at 72 would be
  // barely heard.
  const int volume = parts.size() > 8 ? 72 : parts.size() > 4 ? 96 : 110;
  for (const Part& part : parts) tracks.push_back(PartTrack(song, curves, part, volume, streams));
  return MidiFileOfTracks(tracks, song.ticksPerBeat);
}

// The first `channels` parts of the band, each holding the chord with its
// root and third doubled an octave up, as full arrangements voice it (the
// drums kick, snare and hi-hat): some 230 voices when all sixteen play.
std::vector<Part> Band(int channels) {
  std::vector<Part> parts(kBand.begin(), kBand.begin() + std::clamp(channels, 1, 16));
  for (Part& part : parts)
    part.layers = part.channel == kDrumChannel ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2, 3, 4};
  return parts;
}

}  // namespace

MidiTrack& MidiTrack::Event(uint32_t delta, std::initializer_list<uint8_t> event) {
  AppendMidiVarLen(bytes_, delta);
  bytes_.insert(bytes_.end(), event);
  return *this;
}

MidiTrack& MidiTrack::Cc(uint32_t delta, int channel, int controller, int value) {
  return Event(delta, {static_cast<uint8_t>(0xB0 | channel), Data(controller), Data(value)});
}

MidiTrack& MidiTrack::Program(uint32_t delta, int channel, int program) {
  return Event(delta, {static_cast<uint8_t>(0xC0 | channel), Data(program)});
}

MidiTrack& MidiTrack::Note(uint32_t delta, int channel, int key, int velocity) {
  return Event(delta, {static_cast<uint8_t>((velocity > 0 ? 0x90 : 0x80) | channel), Data(key), Data(velocity)});
}

Bytes MidiTrack::Done() const {
  Bytes out = bytes_;
  out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
  return out;
}

Bytes MidiBandBendingEveryTick(int ticksPerBeat, int bpm, int seconds) {
  Streams streams;
  streams.everyTicks = 1;
  streams.bend = true;
  return SongOfParts(SongOf(ticksPerBeat, bpm, seconds, 1), Band(16), streams);
}

Bytes MidiBandStreamingEveryTick(int ticksPerBeat, int bpm, int seconds, int channels) {
  Streams streams;
  streams.everyTicks = 1;
  streams.bend = streams.expression = streams.modulation = true;
  return SongOfParts(SongOf(ticksPerBeat, bpm, seconds, 1), Band(channels), streams);
}

Bytes MidiExpressionTracks(int tracks, int everyTicks, int bpm, int seconds) {
  std::vector<Part> parts;
  for (int t = 0; t < std::clamp(tracks, 1, 126); ++t) {
    Part part = kBand[static_cast<size_t>(t % 16)];
    const int octave = t / 16;
    // One program change a channel, from its first track.
    if (octave > 0) part.program = -1;
    part.layers = {3 * octave, 3 * octave + 1, 3 * octave + 2};
    parts.push_back(part);
  }
  Streams streams;
  streams.everyTicks = std::max(everyTicks, 1);
  streams.expression = true;
  return SongOfParts(SongOf(480, bpm, seconds, 1), parts, streams);
}

Bytes MidiExpressionAndModulation(int everyTicks, int bpm, int seconds) {
  Streams streams;
  streams.everyTicks = std::max(everyTicks, 1);
  streams.expression = streams.modulation = true;
  return SongOfParts(SongOf(480, bpm, seconds, 1), Band(16), streams);
}

Bytes MidiStringsWithExpression(int seconds) {
  const std::vector<Part> strings = {
      {0, 48, 0, {0, 1, 2}},    // string ensemble
      {1, 49, 0, {0, 1, 2}},    // slow strings
      {2, 40, 12, {0, 1, 2}},   // violin
      {3, 41, 0, {0, 1, 2}},    // viola
      {4, 42, -12, {0, 1, 2}},  // cello
      {5, 43, -24, {0, 1, 2}},  // contrabass
      {6, 50, 0, {0, 1, 2}},    // synth strings
      {7, 51, 12, {0, 1, 2}},   // synth strings 2
  };
  const Song song = SongOf(480, 120, seconds, 1);
  Streams streams;
  streams.everyTicks = song.ticksPerBeat * song.bpm / 600;  // 0.1 s
  streams.expression = true;
  return SongOfParts(song, strings, streams);
}

Bytes MidiHeldNotesWithExpression(int seconds, int everyTicks) {
  Streams streams;
  streams.everyTicks = std::max(everyTicks, 1);
  streams.expression = true;
  return SongOfParts(SongOf(480, 120, seconds, 2), Band(16), streams);
}

Bytes MidiBandSweepingEveryValue(int ticksPerBeat, int bpm, int seconds, int channels) {
  const Song song = SongOf(ticksPerBeat, bpm, seconds, 1);
  std::vector<int> controllers = {1, 4, 7, 8, 10, 11, 12, 13, 16, 17, 18, 19};
  for (int c = 70; c <= 79; ++c) controllers.push_back(c);
  for (int c = 91; c <= 95; ++c) controllers.push_back(c);
  const Curves curves(song);
  std::vector<Bytes> tracks = {TempoTrack(song)};
  for (const Part& part : Band(channels)) {
    const int channel = part.channel;
    TrackWriter track(static_cast<size_t>(song.endTick) * 20 + 256);
    track.Channel(0, static_cast<uint8_t>(0xC0 | channel), Data(part.program));
    const int64_t bar = int64_t{kBeatsPerBar} * song.ticksPerBeat;
    std::vector<int> held;
    for (int64_t tick = 0; tick < song.endTick; ++tick) {
      if (tick % bar == 0) {
        for (int key : held) track.Channel(tick, static_cast<uint8_t>(0x80 | channel), Data(key), 0);
        held.clear();
        for (int layer = 0; layer < 3; ++layer) {
          const int key = channel == kDrumChannel ? 36 + 6 * layer : MelodicKey(part, tick / bar, layer);
          track.Channel(tick, static_cast<uint8_t>(0x90 | channel), Data(key), 90);
          held.push_back(key);
        }
      }
      const int bend = std::clamp(At(curves.bend, tick, channel), 0, 0x3FFF);
      track.Channel(tick, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(bend & 0x7F),
                    static_cast<uint8_t>(bend >> 7));
      const int value = At(curves.expression, tick, channel);
      track.Channel(tick, static_cast<uint8_t>(0xD0 | channel), Data(value - 40));
      const auto turn = static_cast<size_t>(tick);
      track.Channel(tick, static_cast<uint8_t>(0xA0 | channel), Data(held[turn % held.size()]), Data(value - 30));
      const int controller = controllers[turn % controllers.size()];
      track.Channel(tick, static_cast<uint8_t>(0xB0 | channel), Data(controller),
                    Data(controller == 7 || controller == 11 ? value : value - 60 + controller % 16));
    }
    for (int key : held) track.Channel(song.endTick, static_cast<uint8_t>(0x80 | channel), Data(key), 0);
    tracks.push_back(track.End(song.endTick));
  }
  return MidiFileOfTracks(tracks, song.ticksPerBeat);
}

Bytes MidiPianoCadenza(int notesPerSecond, int seconds) {
  constexpr int kTicksPerSecond = 1920;  // 960 a beat at 120 bpm
  constexpr int kBar = 4 * 960;
  struct Timed {
    int64_t tick;
    std::array<uint8_t, 3> event;
  };
  std::vector<Timed> events;
  const int64_t end = int64_t{std::max(seconds, 1)} * kTicksPerSecond;
  const int64_t notes = int64_t{std::max(seconds, 1)} * std::max(notesPerSecond, 1);
  const auto at = [&](int64_t i) { return i * kTicksPerSecond / std::max(notesPerSecond, 1); };
  for (int64_t i = 0; i < notes; ++i) {
    // Up and down 36 keys from middle C.
    const int step = static_cast<int>(i % 72);
    const auto key = static_cast<uint8_t>(60 + (step < 36 ? step : 72 - step));
    const auto velocity = static_cast<uint8_t>(70 + i % 30);
    events.push_back({at(i), {0x90, key, velocity}});
    events.push_back({std::min(at(i + 2), end), {0x80, key, 0x00}});
  }
  const std::array<std::array<uint8_t, 3>, 4> chords = {{{36, 43, 52}, {41, 48, 57}, {43, 50, 59}, {36, 43, 48}}};
  for (int64_t bar = 0; bar * kBar < end; ++bar) {
    const int64_t from = bar * kBar, to = std::min(from + kBar, end);
    events.push_back({from, {0xB0, 64, 127}});
    for (uint8_t key : chords[static_cast<size_t>(bar % 4)]) {
      events.push_back({from, {0x90, key, 80}});
      events.push_back({to - 1, {0x80, key, 0}});
    }
    events.push_back({to - 1, {0xB0, 64, 0}});
  }
  std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  MidiTrack tempo;
  tempo.Event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  MidiTrack piano;
  piano.Program(0, 0, 0).Cc(0, 0, 7, 110);
  int64_t last = 0;
  for (const Timed& e : events) {
    piano.Event(static_cast<uint32_t>(e.tick - last), {e.event[0], e.event[1], e.event[2]});
    last = e.tick;
  }
  piano.Event(static_cast<uint32_t>(end - last), {0xB0, 64, 0});
  return MidiFileOfTracks({tempo.Done(), piano.Done()}, 960);
}

}  // namespace soundtest
