#include "support/SoundFontWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/ScratchFolder.h"

namespace soundtest {

namespace {

constexpr int kRate = 44100;
// The format asks for 46 zero points after every sample and for loops at
// least 8 points inside it, room for the synthesiser's interpolation.
constexpr size_t kPadFrames = 46;
constexpr size_t kLoopMargin = 8;
// Below this a sample has no room for a loop of a few cycles, so a small
// budget is spread over fewer samples that zones share.
constexpr size_t kMinSampleFrames = 1024;
// A large budget buys more zones a program, as in real SoundFonts, whose
// samples run to a second or so rather than growing without end.
constexpr size_t kPreferredSampleFrames = 8192;
// Long enough for a tuning within a few cents; longer loops add nothing.
constexpr size_t kMaxLoopFrames = 4096;
constexpr int kMaxHarmonics = 8;
// Half of full scale: at the player's gain a note peaks near -20 dBFS, as with
// Debian's General MIDI SoundFonts, and chords stay unclipped.
constexpr double kPeak = 16384;
constexpr size_t kMaxFadeFrames = kRate / 100;

// The General MIDI percussion keys, each a zone of the kit with a sample of
// its own; the keys below and above share the outermost ones.
constexpr int kFirstDrumKey = 35;
constexpr int kLastDrumKey = 81;
constexpr int kDrumKeys = kLastDrumKey - kFirstDrumKey + 1;

// Generator numbers.
constexpr uint16_t kPan = 17;
constexpr uint16_t kDecayVolEnv = 36;
constexpr uint16_t kSustainVolEnv = 37;
constexpr uint16_t kReleaseVolEnv = 38;
constexpr uint16_t kInstrument = 41;
constexpr uint16_t kKeyRange = 43;
constexpr uint16_t kSampleId = 53;
constexpr uint16_t kSampleModes = 54;
constexpr uint16_t kLoopContinuously = 1;
constexpr uint16_t kMonoSample = 1;

struct Generator {
  uint16_t op;
  uint16_t amount;
};

struct Zone {
  int low, high;  // keys
  size_t sample;
};

struct Instrument {
  std::string name;
  std::vector<Generator> global;
  std::vector<Zone> zones;
};

// One sample: where its data lies in the sample chunk and the tone it holds.
struct Sample {
  std::string name;
  int wantedRoot;
  int timbre;  // a program, or a drum key
  bool drum;
  size_t frames = 0;  // without the zero pad
  uint32_t start = 0;
  int root = 0;
  int correction = 0;  // cents
  size_t loopStart = 0, loopLength = 0, cycles = 0;
};

// A record's name (at most 19 characters and a zero).
std::string Named(const char* format, int number, int other = 0) {
  char name[20];
  std::snprintf(name, sizeof name, format, number, other);
  return name;
}

uint16_t Range(int low, int high) { return static_cast<uint16_t>(low | high << 8); }

double KeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

// A loop of whole cycles as near the root key as the sample has room for,
// an octave higher where a cycle of it does not fit, and the cents by which
// the whole cycles miss the root.
void Tune(Sample& sample) {
  const size_t space = sample.frames - 2 * kLoopMargin;
  int root = sample.wantedRoot;
  for (;; root += 12) {
    const double period = kRate / KeyHz(root);
    if (period > static_cast<double>(space)) continue;
    const double target = std::clamp(static_cast<double>(space / 2), period, static_cast<double>(kMaxLoopFrames));
    auto cycles = std::max<size_t>(1, static_cast<size_t>(std::lround(target / period)));
    auto length = static_cast<size_t>(std::lround(static_cast<double>(cycles) * period));
    if (length > space) length = static_cast<size_t>(std::lround(static_cast<double>(--cycles) * period));
    if (cycles == 0) continue;
    sample.root = root;
    sample.cycles = cycles;
    sample.loopLength = length;
    const double hz = static_cast<double>(cycles) * kRate / static_cast<double>(length);
    sample.correction = static_cast<int>(std::lround(-1200.0 * std::log2(hz / KeyHz(root))));
    break;
  }
  sample.loopStart = sample.frames - kLoopMargin - sample.loopLength;
}

// One loop of the sample's tone at kPeak: harmonics weighted by the program's
// family (some odd only), the kit's with noise. Every partial runs whole
// cycles in the loop, so it repeats without a seam.
std::vector<int16_t> LoopOf(const Sample& sample) {
  const size_t length = sample.loopLength;
  std::vector<double> sine(length);
  for (size_t n = 0; n < length; ++n)
    sine[n] = std::sin(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length));
  const int family = sample.timbre / 8;
  const double hz = static_cast<double>(sample.cycles) * kRate / static_cast<double>(length);
  std::vector<double> wave(length, 0.0);
  for (int h = 1; h <= kMaxHarmonics && h * hz < 0.4 * kRate; ++h) {
    double weight = 1.0 / std::pow(h, 0.8 + 0.2 * (family % 6));
    if (family % 3 == 1 && h % 2 == 0) weight = 0;
    if (h == 2) weight *= 1.0 + 0.1 * (sample.timbre % 8);
    if (weight == 0) continue;
    const size_t step = static_cast<size_t>(h) * sample.cycles % length;
    size_t at = 0;
    for (size_t n = 0; n < length; ++n, at = (at + step) % length) wave[n] += weight * sine[at];
  }
  if (sample.drum) {
    const double noise = 0.5 + 0.5 * ((sample.timbre % 5) / 4.0);
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(sample.timbre + 1);
    for (double& value : wave) {
      state = state * 1664525u + 1013904223u;
      value += noise * (static_cast<double>(state >> 8) / (1 << 23) - 1.0);
    }
  }
  double peak = 0;
  for (double value : wave) peak = std::max(peak, std::abs(value));
  std::vector<int16_t> loop(length);
  for (size_t n = 0; n < length; ++n) loop[n] = static_cast<int16_t>(std::lround(wave[n] * kPeak / peak));
  return loop;
}

// The programs' instruments, each a global zone and key-range zones, and the
// kit's; the samples they play, their frames still to be shared out.
void Plan(size_t frames, std::vector<Instrument>& instruments, std::vector<Sample>& samples) {
  int zonesPerProgram = 1;
  while (zonesPerProgram < 8 && (128 * zonesPerProgram * 2 + kDrumKeys) * kPreferredSampleFrames <= frames)
    zonesPerProgram *= 2;
  const size_t wanted = 128 * static_cast<size_t>(zonesPerProgram) + kDrumKeys;
  // With room for a sample per zone each zone has its own; else a few shared
  // ones spread over the keyboard, each zone playing the nearest.
  const bool own = frames / wanted >= kMinSampleFrames;
  const size_t count = own ? wanted : std::max<size_t>(1, frames / kMinSampleFrames);
  if (!own) {
    for (size_t i = 0; i < count; ++i) {
      const int root = 36 + static_cast<int>(72 * (2 * i + 1) / (2 * count));
      samples.push_back({Named("Shared %d", static_cast<int>(i)), root, static_cast<int>(i), false});
    }
  }
  auto sampleFor = [&](const std::string& name, int root, int timbre, bool drum) {
    if (!own) {
      size_t nearest = 0;
      for (size_t i = 1; i < samples.size(); ++i)
        if (std::abs(samples[i].wantedRoot - root) < std::abs(samples[nearest].wantedRoot - root)) nearest = i;
      return nearest;
    }
    samples.push_back({name, root, timbre, drum});
    return samples.size() - 1;
  };

  const int keys = 128 / zonesPerProgram;
  for (int program = 0; program < 128; ++program) {
    Instrument instrument{Named("Program %d", program), {{kReleaseVolEnv, static_cast<uint16_t>(-1200)}}, {}};
    for (int low = 0; low < 128; low += keys) {
      const int root = std::clamp(low + keys / 2, 24, 108);
      const std::string name = Named("P%d K%d", program, low);
      instrument.zones.push_back({low, low + keys - 1, sampleFor(name, root, program, false)});
    }
    instruments.push_back(std::move(instrument));
  }
  // A percussive kit: each note dies away over a second or so while held.
  Instrument kit{
      "Drum Kit", {{kDecayVolEnv, 0}, {kSustainVolEnv, 960}, {kReleaseVolEnv, static_cast<uint16_t>(-2400)}}, {}};
  for (int key = kFirstDrumKey; key <= kLastDrumKey; ++key) {
    const int low = key == kFirstDrumKey ? 0 : key;
    const int high = key == kLastDrumKey ? 127 : key;
    kit.zones.push_back({low, high, sampleFor(Named("Drum %d", key), key, key, true)});
  }
  instruments.push_back(std::move(kit));
}

ByteBuilder& Name(ByteBuilder& out, std::string_view name) {
  name = name.substr(0, 19);
  return out.Bytes(name).Fill(20 - name.size());
}

ByteBuilder Chunk(std::string_view id, const ByteBuilder& body) {
  ByteBuilder out;
  out.Bytes(id).Uint32(static_cast<uint32_t>(body.Size())).Append(body);
  if (body.Size() % 2) out.Uint8(0);
  return out;
}

ByteBuilder List(std::string_view type, std::initializer_list<ByteBuilder> chunks) {
  ByteBuilder body;
  body.Bytes(type);
  for (const ByteBuilder& chunk : chunks) body.Append(chunk);
  return Chunk("LIST", body);
}

// A text of the INFO list: zero-terminated, padded to an even length.
ByteBuilder Text(std::string_view text) {
  ByteBuilder out;
  out.Bytes(text).Fill(text.size() % 2 ? 1 : 2);
  return out;
}

ByteBuilder Generators(const std::vector<Generator>& generators) {
  ByteBuilder out;
  for (const Generator& generator : generators) out.Uint16(generator.op).Uint16(generator.amount);
  return out;
}

// The preset, instrument and sample headers with their zones, each list
// closed by the terminal record the format asks for.
ByteBuilder PresetData(const std::vector<Instrument>& instruments, const std::vector<Sample>& samples, int layers) {
  ByteBuilder phdr, pbag, pgen, inst, ibag, igen, shdr;
  ByteBuilder none;
  none.Fill(10);  // a terminal modulator record: no modulators beyond the synthesiser's own
  for (size_t i = 0; i < instruments.size(); ++i) {
    const bool kit = i == 128;
    Name(phdr, instruments[i].name)
        .Uint16(kit ? 0 : static_cast<uint16_t>(i))
        .Uint16(kit ? 128 : 0)
        .Uint16(static_cast<uint16_t>(pbag.Size() / 4))
        .Fill(12);
    pbag.Uint16(static_cast<uint16_t>(pgen.Size() / 4)).Uint16(0);
    pgen.Append(Generators({{kInstrument, static_cast<uint16_t>(i)}}));
  }
  Name(phdr, "EOP").Uint16(0).Uint16(0).Uint16(static_cast<uint16_t>(pbag.Size() / 4)).Fill(12);
  pbag.Uint16(static_cast<uint16_t>(pgen.Size() / 4)).Uint16(0);
  pgen.Fill(4);

  for (const Instrument& instrument : instruments) {
    Name(inst, instrument.name).Uint16(static_cast<uint16_t>(ibag.Size() / 4));
    ibag.Uint16(static_cast<uint16_t>(igen.Size() / 4)).Uint16(0);
    igen.Append(Generators(instrument.global));
    for (size_t z = 0; z < instrument.zones.size(); ++z) {
      const Zone& zone = instrument.zones[z];
      for (int layer = 0; layer < layers; ++layer) {
        ibag.Uint16(static_cast<uint16_t>(igen.Size() / 4)).Uint16(0);
        // Spread a little across the stereo field, as real instruments are.
        const auto pan = static_cast<uint16_t>(static_cast<int>((z + static_cast<size_t>(layer)) % 5) * 50 - 100);
        // The key range leads a zone and the sample ends it.
        igen.Append(Generators({{kKeyRange, Range(zone.low, zone.high)},
                                {kPan, pan},
                                {kSampleModes, kLoopContinuously},
                                {kSampleId, static_cast<uint16_t>(zone.sample)}}));
      }
    }
  }
  Name(inst, "EOI").Uint16(static_cast<uint16_t>(ibag.Size() / 4));
  ibag.Uint16(static_cast<uint16_t>(igen.Size() / 4)).Uint16(0);
  igen.Fill(4);

  for (const Sample& sample : samples) {
    Name(shdr, sample.name)
        .Uint32(sample.start)
        .Uint32(static_cast<uint32_t>(sample.start + sample.frames))
        .Uint32(static_cast<uint32_t>(sample.start + sample.loopStart))
        .Uint32(static_cast<uint32_t>(sample.start + sample.loopStart + sample.loopLength))
        .Uint32(kRate)
        .Uint8(static_cast<uint8_t>(sample.root))
        .Int8(sample.correction)
        .Uint16(0)
        .Uint16(kMonoSample);
  }
  Name(shdr, "EOS").Fill(26);

  return List("pdta",
              {Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", none), Chunk("pgen", pgen), Chunk("inst", inst),
               Chunk("ibag", ibag), Chunk("imod", none), Chunk("igen", igen), Chunk("shdr", shdr)});
}

// Little-endian 16-bit points through a buffer, so that the sample data,
// however large, never sits in memory whole.
class PointWriter {
 public:
  explicit PointWriter(std::ofstream& out) : out_(out), buffer_(1 << 18) {}
  ~PointWriter() { Flush(); }
  PointWriter(const PointWriter&) = delete;
  PointWriter& operator=(const PointWriter&) = delete;

  void Put(int16_t point) {
    if (used_ + 2 > buffer_.size()) Flush();
    buffer_[used_++] = static_cast<char>(point & 0xFF);
    buffer_[used_++] = static_cast<char>((point >> 8) & 0xFF);
  }
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  std::ofstream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// The sample's points: the loop's tone from the start, phased so that the
// loop starts at its own first point and faded in over up to 10 ms, then
// 8 points past the loop's end and the zero pad.
void WriteSample(PointWriter& points, const Sample& sample) {
  const std::vector<int16_t> loop = LoopOf(sample);
  const size_t fade = std::min(sample.loopStart, kMaxFadeFrames);
  size_t at = (sample.loopLength - sample.loopStart % sample.loopLength) % sample.loopLength;
  for (size_t n = 0; n < sample.frames; ++n) {
    int16_t point = loop[at];
    if (n < fade) point = static_cast<int16_t>(point * static_cast<double>(n + 1) / static_cast<double>(fade + 1));
    points.Put(point);
    if (++at == loop.size()) at = 0;
  }
  for (size_t n = 0; n < kPadFrames; ++n) points.Put(0);
}

}  // namespace

bool WriteSoundFont(const std::filesystem::path& path, size_t sampleBytes, int layers) {
  const size_t frames = std::max<size_t>(sampleBytes / 2, 2 * kMinSampleFrames);
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
  Plan(frames, instruments, samples);
  uint32_t start = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    Sample& sample = samples[i];
    sample.start = start;
    sample.frames = frames / samples.size() + (i < frames % samples.size() ? 1 : 0) - kPadFrames;
    start += static_cast<uint32_t>(sample.frames + kPadFrames);
    Tune(sample);
  }

  ByteBuilder info = List("INFO", {Chunk("ifil", ByteBuilder().Uint16(2).Uint16(1)), Chunk("isng", Text("EMU8000")),
                                   Chunk("INAM", Text("Test General MIDI"))});
  const ByteBuilder pdta = PresetData(instruments, samples, std::clamp(layers, 1, 8));
  const size_t smplBytes = 2 * frames;
  const size_t sdtaBytes = 8 + 4 + 8 + smplBytes;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  ByteBuilder head;
  head.Bytes("RIFF").Uint32(static_cast<uint32_t>(4 + info.Size() + sdtaBytes + pdta.Size())).Bytes("sfbk");
  head.Append(info);
  head.Bytes("LIST").Uint32(static_cast<uint32_t>(sdtaBytes - 8)).Bytes("sdta");
  head.Bytes("smpl").Uint32(static_cast<uint32_t>(smplBytes));
  out.write(reinterpret_cast<const char*>(head.Data().data()), static_cast<std::streamsize>(head.Size()));
  {
    PointWriter points(out);
    for (const Sample& sample : samples) WriteSample(points, sample);
  }
  out.write(reinterpret_cast<const char*>(pdta.Data().data()), static_cast<std::streamsize>(pdta.Size()));
  out.close();
  return !out.fail();
}

std::filesystem::path BenchmarkSoundFont(int64_t which) {
  std::filesystem::path path;
  if (which == 0) {
    path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  } else if (which == 1) {
    static const ScratchFolder folder;
    static const std::filesystem::path large = [] {
      const std::filesystem::path file = folder.Path() / "large.sf2";
      return WriteSoundFont(file, size_t{150} << 20) ? file : std::filesystem::path();
    }();
    path = large;
  } else if (const char* named = std::getenv("PLAYER_BENCH_SOUNDFONT")) {
    path = named;
  }
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
}

}  // namespace soundtest
