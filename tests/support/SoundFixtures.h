#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound files for the tests: WAVE and MIDI written here, tones encoded with
// the reference encoders (Vorbis, LAME, libsndfile), and the reference
// decoders the sound layer's output is compared with.
namespace soundtest {

using Bytes = std::vector<uint8_t>;

// A sine tone of 16-bit samples, channels interleaved (the right channel at
// 1.5 x the frequency).
std::vector<int16_t> Tone(int frames, int channels, int rate, double hz, double amplitude = 12000);
Bytes ToBytes(const std::vector<int16_t>& samples);

struct WaveSpec {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint32_t fmtSize = 16;          // 16, 18 or more (extra bytes zero)
  int blockAlign = -1;            // -1: channels x bits / 8
  std::vector<uint8_t> fmtExtra;  // replaces the bytes after the 16-byte head
  std::string chunkBeforeData;    // a chunk of this many 'x' bytes (odd sizes get a pad byte)
  bool withChunk = false;
};
Bytes WaveImage(const WaveSpec& spec, const Bytes& data);
inline Bytes PcmWave(int channels, int rate, int bits, const Bytes& data) {
  WaveSpec spec;
  spec.channels = static_cast<uint16_t>(channels);
  spec.rate = static_cast<uint32_t>(rate);
  spec.bits = static_cast<uint16_t>(bits);
  return WaveImage(spec, data);
}

Bytes EncodeOgg(const std::vector<int16_t>& samples, int channels, int rate);
Bytes EncodeMp3(const std::vector<int16_t>& samples, int channels, int rate, int kbps);
// An ID3v2 tag of `bodyBytes` in front (major version 3 or 4, with a footer).
Bytes WithId3v2(const Bytes& mp3, int major, bool footer, int bodyBytes);
Bytes WithId3v1(const Bytes& mp3);
// libsndfile WAVE in a coding: SF_FORMAT_IMA_ADPCM, MS_ADPCM, ALAW, ULAW.
Bytes EncodeSndfileWave(const std::vector<int16_t>& samples, int channels, int rate, int subtype);

std::vector<int16_t> DecodeWithSndfile(const Bytes& file);
// vorbisfile from sample `start` to the end.
std::vector<int16_t> DecodeWithVorbisfile(const Bytes& file, int64_t start = 0);
// libmpg123 alone, gapless off, the Info frame decoded as audio.
std::vector<int16_t> DecodeWithMpg123(const Bytes& file);

// A format-0 MIDI file: each note (key, start and length in ticks at 480 per
// quarter, 120 bpm) at velocity 100 on its channel; channel c plays
// programs[c] (General MIDI numbers from 0) from the start.
struct MidiNote {
  int key;
  int start;
  int length;
  int channel = 0;
};
Bytes MidiFile(const std::vector<MidiNote>& notes, const std::vector<int>& programs = {0});
// Appends `value` as a MIDI variable-length quantity (delta times, lengths).
void AppendMidiVarLen(Bytes& out, uint32_t value);
// A standard MIDI file holding these track bodies as they are, each in a
// chunk of its length: format 0 for one track, 1 for more; `ticksPerBeat`
// ticks per quarter (1 to 32767).
Bytes MidiFileOfTracks(const std::vector<Bytes>& tracks, int ticksPerBeat = 480);
// A piano note put out of step by a stray byte after a delta time: read on,
// the track's data ends inside an event.
Bytes MidiFileWithStrayByte();

// The headless backend's mixer started at virtual time 1000 ms and handing
// its output to the test. False when the mixer does not start.
bool StartCapturingHeadlessAudio();
// The loudest sample of `samples`, and of what the headless mixer makes in
// the next `ms` of virtual time.
int PeakOf(const std::vector<int16_t>& samples);
// Empty when the two are equal sample for sample, else where they first
// differ (frame and channel), how many samples differ and their lengths.
std::string SampleDifference(const std::vector<int16_t>& heard, const std::vector<int16_t>& expected);
int CapturedPeak(uint32_t ms);

}  // namespace soundtest
