/*
 * Produces audio and MIDI test data in memory and reads it back. Little-endian helpers build WAVE
 * images by hand. libsndfile, Vorbis and LAME encode, and libsndfile, vorbisfile and mpg123
 * decode, through callback sets that treat a byte vector as a file. MIDI files are assembled from
 * note lists or from raw track bodies with variable-length deltas. The headless helpers put the
 * platform on its headless backend with a virtual clock, so a test advances time, takes the
 * captured samples and compares them by peak or sample by sample.
 */
#include "support/SoundFixtures.h"

#include <lame/lame.h>
#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/time/Time.h"

namespace soundtest {

namespace {

// Low byte first, so 0x1234 gives 34 12; Put32 is two Put16 calls, low half first.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

struct MemoryFile {
  Bytes data;
  sf_count_t position = 0;
};

sf_count_t VLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); }
sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : VLength(user);
  // Clamped below at 0 only, so a position past the end is kept. VRead then returns 0 there, while
  // VWrite grows the data to reach it.
  f->position = std::max<sf_count_t>(0, base + offset);
  return f->position;
}
sf_count_t VRead(void* out, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, VLength(user) - f->position));
  if (n > 0) std::memcpy(out, f->data.data() + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}
sf_count_t VWrite(const void* in, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // A write past the end grows the buffer, zero-filling any gap left by an earlier seek.
  if (f->data.size() < static_cast<size_t>(f->position + count))
    f->data.resize(static_cast<size_t>(f->position + count));
  std::memcpy(f->data.data() + f->position, in, static_cast<size_t>(count));
  f->position += count;
  return count;
}
sf_count_t VTell(void* user) { return static_cast<MemoryFile*>(user)->position; }
// Members in SF_VIRTUAL_IO order: length, seek, read, write, tell.
SF_VIRTUAL_IO gVirtual{VLength, VSeek, VRead, VWrite, VTell};

struct OggMemory {
  const Bytes* data;
  size_t position = 0;
};
size_t ORead(void* out, size_t size, size_t count, void* user) {
  auto* m = static_cast<OggMemory*>(user);
  const size_t n = std::min(size * count, m->data->size() - m->position);
  std::memcpy(out, m->data->data() + m->position, n);
  m->position += n;
  // Counts only whole items of size bytes; a partial trailing item is copied but not reported.
  return n / size;
}
int OSeek(void* user, ogg_int64_t offset, int whence) {
  auto* m = static_cast<OggMemory*>(user);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(m->position)
                                            : static_cast<int64_t>(m->data->size());
  // Unlike VSeek, this also clamps to the data's size, which keeps the subtraction in ORead from
  // going below zero.
  m->position = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(m->data->size())));
  return 0;
}
long OTell(void* user) { return static_cast<long>(static_cast<OggMemory*>(user)->position); }

}  // namespace

// Channel c plays hz * (1 + 0.5c), so at 440 Hz the second channel plays 660 Hz and a test can
// tell the channels apart. Samples are interleaved frame by frame.
std::vector<int16_t> Tone(int frames, int channels, int rate, double hz, double amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * (1 + 0.5 * c) * i / rate)));
  return out;
}

Bytes ToBytes(const std::vector<int16_t>& samples) {
  Bytes out(samples.size() * 2);
  // Copies the samples' bytes as they lie in memory, two per sample.
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

Bytes WaveImage(const WaveSpec& spec, const Bytes& data) {
  // A negative blockAlign means it is derived: 2 channels of 16 bits give 4.
  const uint16_t align = static_cast<uint16_t>(spec.blockAlign >= 0 ? spec.blockAlign : spec.channels * spec.bits / 8);
  Bytes fmt;
  Put16(fmt, spec.tag);
  Put16(fmt, spec.channels);
  Put32(fmt, spec.rate);
  // The byte rate is align times rate: 4 * 44100 = 176400.
  Put32(fmt, align * spec.rate);
  Put16(fmt, align);
  Put16(fmt, spec.bits);
  if (!spec.fmtExtra.empty()) fmt.insert(fmt.end(), spec.fmtExtra.begin(), spec.fmtExtra.end());
  // Without extra bytes, the chunk is zero-padded or cut to fmtSize; for example, fmtSize 18 adds
  // two zero bytes after the 16 written. With extra bytes, their total size wins.
  fmt.resize(spec.fmtExtra.empty() ? spec.fmtSize : fmt.size(), 0);
  Bytes out;
  PutId(out, "RIFF");
  // Placeholder RIFF size, patched at the end once the total is known.
  Put32(out, 0);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  Put32(out, static_cast<uint32_t>(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  // An odd chunk body gets a pad byte that is not counted in its size field.
  if (fmt.size() & 1) out.push_back(0);
  if (spec.withChunk) {
    PutId(out, "LIST");
    Put32(out, static_cast<uint32_t>(spec.chunkBeforeData.size()));
    out.insert(out.end(), spec.chunkBeforeData.begin(), spec.chunkBeforeData.end());
    if (spec.chunkBeforeData.size() & 1) out.push_back(0);
  }
  PutId(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // The RIFF size covers everything after the "RIFF" id and the size field itself.
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  std::memcpy(out.data() + 4, &riff, 4);
  return out;
}

Bytes EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, rate, 0.4f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  Bytes out;
  ogg_page og;
  ogg_packet op, header, comment, code;
  // The three header packets go in first and are flushed onto their own pages, so audio data
  // starts on a fresh page.
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // Drains pages with either ogg_stream_pageout, which gives full pages only, or ogg_stream_flush,
  // which gives all that is pending, appending each header and then its body.
  auto emit = [&](int (*take)(ogg_stream_state*, ogg_page*)) {
    while (take(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  emit(ogg_stream_flush);
  const size_t frames = samples.size() / channels;
  size_t done = 0;
  for (;;) {
    // Feeds at most 1024 frames a pass. A pass with nothing left writes 0 to mark the end of the
    // stream, drains the last blocks and breaks.
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        emit(ogg_stream_pageout);
      }
    }
    if (n == 0) break;
  }
  // Flushes the final partial page.
  emit(ogg_stream_flush);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

Bytes EncodeMp3(const std::vector<int16_t>& samples, int channels, int rate, int kbps) {
  lame_global_flags* gf = lame_init();
  lame_set_num_channels(gf, channels);
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_brate(gf, kbps);
  lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_bWriteVbrTag(gf, 1);
  lame_init_params(gf);
  const int frames = static_cast<int>(samples.size() / channels);
  // A generous bound on encoder output: 44100 frames give 55125 + 7200 + 4096 = 66421 bytes.
  Bytes out(static_cast<size_t>(1.25 * frames + 7200 + 4096));
  int n;
  if (channels == 2) {
    n = lame_encode_buffer_interleaved(gf, const_cast<short*>(samples.data()), frames, out.data(),
                                       static_cast<int>(out.size()));
  } else {
    // Mono hands the same samples as both the left and the right input.
    n = lame_encode_buffer(gf, samples.data(), samples.data(), frames, out.data(), static_cast<int>(out.size()));
  }
  // The flush appends the encoder's remaining frames after the n bytes already written.
  n += lame_encode_flush(gf, out.data() + n, static_cast<int>(out.size()) - n);
  out.resize(static_cast<size_t>(n));
  unsigned char tag[4096];
  const size_t tagBytes = lame_get_lametag_frame(gf, tag, sizeof tag);
  // The info frame from bWriteVbrTag is rewritten with the final counts, over the first tagBytes
  // of the stream.
  if (tagBytes > 0 && tagBytes <= out.size()) std::memcpy(out.data(), tag, tagBytes);
  lame_close(gf);
  return out;
}

Bytes WithId3v2(const Bytes& mp3, int major, bool footer, int bodyBytes) {
  Bytes header = {'I', 'D', '3', static_cast<uint8_t>(major), 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
  // The size goes in four 7-bit groups, high first, so no byte has its top bit set: 300 gives 00
  // 00 02 2C.
  for (int shift : {21, 14, 7, 0}) header.push_back(static_cast<uint8_t>((bodyBytes >> shift) & 0x7F));
  Bytes out = header;
  // A body of padding that holds a false sync, which the scan must not see.
  out.resize(out.size() + bodyBytes, 0);
  // The fake sync sits at the body's first two bytes, right after the 10-byte header; a body of
  // four bytes or fewer stays all zero.
  if (bodyBytes > 4) {
    out[10] = 0xFF;
    out[11] = 0xFB;
  }
  if (footer) {
    // The footer repeats the header, with the identifier reversed to "3DI".
    Bytes foot = header;
    foot[0] = '3';
    foot[1] = 'D';
    foot[2] = 'I';
    out.insert(out.end(), foot.begin(), foot.end());
  }
  out.insert(out.end(), mp3.begin(), mp3.end());
  return out;
}

Bytes WithId3v1(const Bytes& mp3) {
  Bytes out = mp3;
  // A 128-byte tag of spaces, starting with "TAG".
  Bytes tag(128, ' ');
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  tag[3] = 0xFF;  // a false sync inside the tag
  tag[4] = 0xFB;
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

Bytes EncodeSndfileWave(const std::vector<int16_t>& samples, int channels, int rate, int subtype) {
  MemoryFile file;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* sf = sf_open_virtual(&gVirtual, SFM_WRITE, &info, &file);
  // An empty result means libsndfile rejected the format or subtype.
  if (!sf) return {};
  sf_writef_short(sf, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(sf);
  return file.data;
}

std::vector<int16_t> DecodeWithSndfile(const Bytes& bytes) {
  MemoryFile file;
  file.data = bytes;
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&gVirtual, SFM_READ, &info, &file);
  if (!sf) return {};
  // Sized from the frame count in the header, then cut to the frames actually read.
  std::vector<int16_t> out(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_short(sf, out.data(), info.frames);
  out.resize(static_cast<size_t>(got) * info.channels);
  sf_close(sf);
  return out;
}

std::vector<int16_t> DecodeWithVorbisfile(const Bytes& file, int64_t start) {
  OggMemory memory{&file};
  OggVorbis_File vf;
  // The close callback is null because the bytes belong to the caller; the seek and tell callbacks
  // let vorbisfile treat the data as seekable.
  if (ov_open_callbacks(&memory, &vf, nullptr, 0, ov_callbacks{ORead, OSeek, nullptr, OTell}) != 0) return {};
  if (start > 0) ov_pcm_seek(&vf, start);
  std::vector<int16_t> out;
  char buffer[4096];
  int section = 0;
  long n;
  // Asks for little-endian, 16-bit, signed output; a return of 0 ends the stream.
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
    // A negative return marks a hole or bad data, which is skipped while reading goes on.
    if (n < 0) continue;
    const size_t old = out.size();
    out.resize(old + n / 2);
    std::memcpy(out.data() + old, buffer, n);
  }
  ov_clear(&vf);
  return out;
}

std::vector<int16_t> DecodeWithMpg123(const Bytes& file) {
  mpg123_init();
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  // Gapless trimming is turned off, and the info frame is not used for it, so the output keeps the
  // encoder's padding samples.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0);
  mpg123_open_feed(h);
  // The whole file is fed at once, so reading goes on until mpg123 returns anything but OK or
  // NEW_FORMAT, such as a need for more data.
  mpg123_feed(h, file.data(), file.size());
  std::vector<int16_t> out;
  unsigned char buffer[16384];
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(h, buffer, sizeof buffer, &done);
    if (done > 0) {
      const size_t old = out.size();
      out.resize(old + done / 2);
      std::memcpy(out.data() + old, buffer, done);
    }
    // NEW_FORMAT is reported once the format is known and may carry no samples, so reading
    // continues.
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
  }
  mpg123_delete(h);
  return out;
}

void AppendMidiVarLen(Bytes& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  // Seven bits per byte, most significant group first, with the top bit set on all but the last:
  // 200 gives 81 48.
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

Bytes MidiFile(const std::vector<MidiNote>& notes, const std::vector<int>& programs) {
  struct Event {
    int tick;
    uint8_t status, key, velocity;
  };
  std::vector<Event> events;
  for (const MidiNote& n : notes) {
    const auto channel = static_cast<uint8_t>(n.channel & 0x0F);
    // Each note-on has velocity 100, and its note-off falls at start + length with velocity 0.
    events.push_back({n.start, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(n.key), 100});
    events.push_back({n.start + n.length, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(n.key), 0});
  }
  // The stable sort keeps events on the same tick in the order they were pushed.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  Bytes track;
  // programs[i] goes to channel i, all at delta 0, ahead of every note.
  for (size_t channel = 0; channel < programs.size(); ++channel)
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(programs[channel])});
  int last = 0;
  for (const Event& e : events) {
    AppendMidiVarLen(track, static_cast<uint32_t>(e.tick - last));
    last = e.tick;
    track.insert(track.end(), {e.status, e.key, e.velocity});
  }
  // End-of-track meta event at delta 0.
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

Bytes MidiFileOfTracks(const std::vector<Bytes>& tracks, int ticksPerBeat) {
  const auto count = static_cast<uint16_t>(tracks.size());
  // The mask clears the top bit, which in a MIDI header selects SMPTE timing instead of ticks per
  // beat.
  const auto division = static_cast<uint16_t>(ticksPerBeat & 0x7FFF);
  // Header chunk of length 6 with big-endian fields: format 1 for more than one track and 0
  // otherwise, then the track count and the division.
  Bytes out = {'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               0,
               static_cast<uint8_t>(count > 1 ? 1 : 0),
               static_cast<uint8_t>(count >> 8),
               static_cast<uint8_t>(count),
               static_cast<uint8_t>(division >> 8),
               static_cast<uint8_t>(division)};
  size_t total = out.size();
  // Each track adds its 8-byte chunk header, so the buffer is reserved once.
  for (const Bytes& track : tracks) total += 8 + track.size();
  out.reserve(total);
  for (const Bytes& track : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    const auto size = static_cast<uint32_t>(track.size());
    // Track lengths are big-endian, unlike the WAVE fields built by Put32.
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), track.begin(), track.end());
  }
  return out;
}

Bytes MidiFileWithStrayByte() {
  return MidiFileOfTracks(
      {{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x40, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
}

// Returns false, with capture never switched on, when audio fails to start.
bool StartCapturingHeadlessAudio() {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetVirtualClock(1000);
  platform::ResetHeadlessAudio();
  if (!platform::StartAudio()) return false;
  platform::SetHeadlessAudioCapture(true);
  return true;
}

int PeakOf(const std::vector<int16_t>& samples) {
  int peak = 0;
  // Converting to int before abs lets -32768 give 32768.
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Empty when both vectors match in length and content. Otherwise it gives the sizes and, among the
// common samples, the count that differ and the first of them, read as interleaved stereo: index 7
// is frame 3, channel 1.
std::string SampleDifference(const std::vector<int16_t>& heard, const std::vector<int16_t>& expected) {
  const size_t common = std::min(heard.size(), expected.size());
  size_t first = common;
  size_t count = 0;
  for (size_t i = 0; i < common; ++i)
    if (heard[i] != expected[i]) {
      first = std::min(first, i);
      ++count;
    }
  if (count == 0 && heard.size() == expected.size()) return {};
  std::string text = std::to_string(heard.size()) + " samples against " + std::to_string(expected.size());
  if (count > 0)
    text += "; " + std::to_string(count) + " differ, the first at frame " + std::to_string(first / 2) + " channel " +
            std::to_string(first % 2) + ": " + std::to_string(heard[first]) + " for " + std::to_string(expected[first]);
  return text;
}

int CapturedPeak(uint32_t ms) {
  // Moves the virtual clock on by ms, then takes the captured samples and returns their peak.
  platform::AdvanceVirtualClock(ms);
  return PeakOf(platform::TakeHeadlessAudio());
}

}  // namespace soundtest
