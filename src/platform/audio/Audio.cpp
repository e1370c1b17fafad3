/*
 * A process-wide software mixer. Voices sit in slots of a table reached through M(), and callers
 * drive them through index handles. MixAudio adds every playing voice, then every renderer, into a
 * 32-bit sum with 8 fraction bits, then rounds and clamps it to 16-bit stereo. Most public calls
 * build an Entry, which holds the table's recursive lock and, on the headless backend, first calls
 * CatchUp to mix or skip up to the virtual clock. Each voice also has its own mutex for the fields
 * the mixing loop reads. StartAudio must succeed before buffers can be created, and EndAudio drops
 * every voice and renderer.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Backend.h"
#include "platform/audio/AudioDevice.h"
#include "platform/time/Time.h"

namespace platform {

namespace {

// Duplicates share `data` but keep their own cursor, rate, volume and pan. gainLeft and gainRight
// are volume and pan turned into Q16 factors by UpdateGains, which must run after either changes.
struct Voice {
  std::mutex lock;  // the voice's state against the audio thread
  std::shared_ptr<std::vector<uint8_t>> data;
  PcmFormat format;
  uint32_t frames = 0;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // 32.32 frames
  // 0 means the data's own sampleRate, as MixVoice and SkipVoices read it.
  uint32_t frequency = 0;
  int volume = 0;
  int pan = 0;
  // 65536 is unity gain in Q16.
  int32_t gainLeft = 65536;
  int32_t gainRight = 65536;
};

// Voice and renderer handles are slot indices; a released slot holds null until Store or
// AddAudioRenderer reuses it.
struct Mixer {
  std::recursive_mutex table;  // slots and renderers; held for a whole mix
  std::vector<std::unique_ptr<Voice>> voices;
  struct Renderer {
    AudioRenderer render;
    std::function<void()> settle;
  };
  std::vector<std::unique_ptr<Renderer>> renderers;
  // Scratch sum of 2 x frames values, grown by MixAudio and never shrunk.
  std::vector<int32_t> sum;
  bool started = false;
  PcmFormat output;
  // Headless.
  uint64_t originMs = 0;
  // Output frames already mixed since originMs; CatchUp mixes only the difference to the clock.
  uint64_t mixedFrames = 0;
  bool capture = false;
  std::vector<int16_t> captured;
  AudioCaps headlessCaps{0xF0F, kFrequencyMin, kFrequencyMax, 0, 0};
  // Scripted failures still to come, consumed only on the headless backend.
  int failCreations = 0;
  int failLocks = 0;
};

Mixer& M() {
  static Mixer mixer;
  return mixer;
}

constexpr size_t kCaptureLimit = 64u << 20;  // samples kept at most

// Example: a gain of 0.5 gives 32768.
int32_t GainQ16(double gain) { return static_cast<int32_t>(std::lround(gain * 65536.0)); }

// Example: volume -600 and pan 0 give 10^-0.3 = 0.501 on both sides, about 32846. Pan 2000 also
// multiplies the left side by 0.1. A pan of +-10000 zeroes one side outright, because 10^-5 x
// 65536 would still round to 1.
void UpdateGains(Voice& v) {
  if (v.volume <= kMixerVolumeMin) {
    v.gainLeft = v.gainRight = 0;
    return;
  }
  const double g = std::pow(10.0, v.volume / 2000.0);
  const double left = v.pan > 0 ? std::pow(10.0, -v.pan / 2000.0) : 1.0;
  const double right = v.pan < 0 ? std::pow(10.0, v.pan / 2000.0) : 1.0;
  v.gainLeft = v.pan >= 10000 ? 0 : GainQ16(g * left);
  v.gainRight = v.pan <= -10000 ? 0 : GainQ16(g * right);
}

// Frames are interleaved. An 8-bit byte 255 becomes 32512 and 0 becomes -32768.
inline int32_t SampleAt(const uint8_t* data, const PcmFormat& f, uint32_t frame, int channel) {
  if (f.bitsPerSample == 8) return (static_cast<int32_t>(data[frame * f.channels + channel]) - 128) << 8;
  int16_t s;
  std::memcpy(&s, data + (static_cast<size_t>(frame) * f.channels + channel) * 2, 2);
  return s;
}

// One voice into the Q8 sum; returns false when a one-shot voice ended.
// Frame offsets within one mix call of at most a few thousand frames.
// NOLINTBEGIN(bugprone-implicit-widening-of-multiplication-result)
void MixVoice(Voice& v, int32_t* sum, int frames) {
  // A stopped voice or one without frames adds nothing and keeps its position.
  if (!v.playing || v.frames == 0) return;
  const uint8_t* data = v.data->data();
  const PcmFormat& f = v.format;
  const uint32_t rate = v.frequency ? v.frequency : static_cast<uint32_t>(f.sampleRate);
  // Example: 22050 Hz gives 2^31, half a frame per output frame; 44100 Hz gives exactly 1 << 32.
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kMixRate;
  const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
  const int32_t gl = v.gainLeft, gr = v.gainRight;
  const bool stereo = f.channels == 2;
  uint64_t pos = v.position;
  int i = 0;
  while (i < frames) {
    // A one-shot voice stops with its position back at 0. A looping one wraps by the modulo, so a
    // step longer than the buffer still lands inside it.
    if (pos >= end) {
      if (!v.looping) {
        v.playing = false;
        pos = 0;
        break;
      }
      pos %= end;
    }
    const uint32_t index = static_cast<uint32_t>(pos >> 32);
    // At its own 44100 Hz and on a whole frame, the position stays whole, so samples are copied in
    // runs without interpolation. Q16 gain >> 8 leaves Q8, as in the interpolating path.
    if (step == (uint64_t{1} << 32) && (pos & 0xFFFFFFFFu) == 0) {
      // Own rate: whole frames, no interpolation.
      const int run = static_cast<int>(std::min<uint64_t>(frames - i, v.frames - index));
      int32_t* out = sum + 2 * i;
      if (f.bitsPerSample == 16) {
        const int16_t* src = reinterpret_cast<const int16_t*>(data) + static_cast<size_t>(index) * f.channels;
        if (stereo) {
          for (int k = 0; k < run; ++k) {
            out[2 * k] += (src[2 * k] * gl) >> 8;
            out[2 * k + 1] += (src[2 * k + 1] * gr) >> 8;
          }
        } else {
          for (int k = 0; k < run; ++k) {
            out[2 * k] += (src[k] * gl) >> 8;
            out[2 * k + 1] += (src[k] * gr) >> 8;
          }
        }
      } else {
        for (int k = 0; k < run; ++k) {
          const int32_t l = SampleAt(data, f, index + k, 0);
          const int32_t r = stereo ? SampleAt(data, f, index + k, 1) : l;
          out[2 * k] += (l * gl) >> 8;
          out[2 * k + 1] += (r * gr) >> 8;
        }
      }
      i += run;
      pos += static_cast<uint64_t>(run) << 32;
      continue;
    }
    // Past the last frame, `next` is frame 0 when looping, else the same frame, so a one-shot's
    // tail holds its last sample.
    uint32_t next = index + 1;
    if (next >= v.frames) next = v.looping ? 0 : index;
    // The top 15 bits of the 32-bit fraction. Example: a half-frame fraction 0x80000000 gives
    // 16384.
    const int64_t f15 = static_cast<int64_t>((pos >> 17) & 0x7FFF);
    // A mono voice reads channel 0 for both sides.
    for (int c = 0; c < 2; ++c) {
      const int ch = stereo ? c : 0;
      const int64_t a = SampleAt(data, f, index, ch);
      const int64_t b = SampleAt(data, f, next, ch);
      // Example: a=1000, b=2000 and f15=16384 give 256000 + 128000 = 384000, which is 1500 in Q8.
      // At unity gain, (384000 x 65536) >> 16 adds 384000 to the sum.
      const int64_t s8 = (a << 8) + (((b - a) * f15) >> 7);
      sum[2 * i + c] += static_cast<int32_t>((s8 * (c == 0 ? gl : gr)) >> 16);
    }
    ++i;
    pos += step;
  }
  v.position = pos;
}
// NOLINTEND(bugprone-implicit-widening-of-multiplication-result)

Voice* Find(int buffer) {
  // Out of range or a released slot gives null.
  Mixer& m = M();
  if (buffer < 0 || buffer >= static_cast<int>(m.voices.size())) return nullptr;
  return m.voices[buffer].get();
}

// The first free slot is reused before the table grows.
int Store(std::unique_ptr<Voice> voice) {
  Mixer& m = M();
  for (size_t i = 0; i < m.voices.size(); ++i)
    if (!m.voices[i]) {
      m.voices[i] = std::move(voice);
      return static_cast<int>(i);
    }
  m.voices.push_back(std::move(voice));
  return static_cast<int>(m.voices.size() - 1);
}

// Moves every playing voice by `frames` output frames as mixing would.
void SkipVoices(uint64_t frames) {
  for (auto& voice : M().voices) {
    if (!voice) continue;
    Voice& v = *voice;
    std::lock_guard lock(v.lock);
    if (!v.playing || v.frames == 0) continue;
    const uint32_t rate = v.frequency ? v.frequency : static_cast<uint32_t>(v.format.sampleRate);
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kMixRate;
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    // 128-bit because step x frames can pass 64 bits on a long stretch.
    const unsigned __int128 moved = static_cast<unsigned __int128>(step) * frames + v.position;
    // The same end rule as MixVoice, applied in one step.
    if (moved < end) {
      v.position = static_cast<uint64_t>(moved);
    } else if (v.looping) {
      v.position = static_cast<uint64_t>(moved % end);
    } else {
      v.playing = false;
      v.position = 0;
    }
  }
}

// Headless: mix up to the virtual clock.
void CatchUp() {
  Mixer& m = M();
  // Only the headless backend, once started, follows the virtual clock.
  if (!IsHeadless() || !m.started) return;
  const uint64_t now = VirtualClock();
  if (now < m.originMs) return;
  // Example: 250 ms after originMs gives 250 x 44100 / 1000 = 11025 frames.
  const uint64_t target = (now - m.originMs) * kMixRate / 1000;
  if (target <= m.mixedFrames) return;
  uint64_t left = target - m.mixedFrames;
  m.mixedFrames = target;
  // Work a renderer does off the audio thread takes no virtual time.
  for (auto& renderer : m.renderers)
    if (renderer && renderer->settle) renderer->settle();
  if (!m.capture && left > kMixRate) {
    // Nobody listens: long stretches move the cursors without mixing, and
    // renderers hear the last second.
    SkipVoices(left - kMixRate);
    left = kMixRate;
  }
  // At most 4096 frames per MixAudio call, on the stack.
  int16_t chunk[2 * 4096];
  while (left > 0) {
    const int n = static_cast<int>(std::min<uint64_t>(left, 4096));
    MixAudio(chunk, n);
    // The limit is checked before each chunk, so capture can pass it by one chunk and then stops
    // growing.
    if (m.capture && m.captured.size() < kCaptureLimit)
      m.captured.insert(m.captured.end(), chunk, chunk + ptrdiff_t{2} * n);
    left -= n;
  }
}

// Every entry holds the table and, on the headless backend, first brings the
// mix up to the clock so that state changes land at the time they are made.
struct Entry {
  // The guard is built before the constructor body, so CatchUp runs under the lock. It is
  // recursive because CatchUp calls MixAudio, which locks the table again on the same thread.
  std::lock_guard<std::recursive_mutex> guard{M().table};
  Entry() { CatchUp(); }
};

}  // namespace

// No Entry here, so mixing never calls CatchUp and never recurses into itself.
void MixAudio(int16_t* out, int frames) {
  Mixer& m = M();
  std::lock_guard guard(m.table);
  if (static_cast<int>(m.sum.size()) < 2 * frames) m.sum.resize(2 * static_cast<size_t>(frames));
  int32_t* sum = m.sum.data();
  std::fill(sum, sum + ptrdiff_t{2} * frames, 0);
  for (auto& voice : m.voices) {
    if (!voice) continue;
    std::lock_guard lock(voice->lock);
    MixVoice(*voice, sum, frames);
  }
  // Renderers run after all voices and add into the same Q8 sum.
  for (auto& renderer : m.renderers)
    if (renderer) renderer->render(sum, frames);
  for (int i = 0; i < 2 * frames; ++i) {
    // Rounds half up. Example: 384000 + 128 shifted by 8 gives 1500.
    const int32_t s = (sum[i] + 128) >> 8;
    out[i] = static_cast<int16_t>(std::clamp(s, -32768, 32767));
  }
}

bool StartAudio() {
  {
    Entry entry;
    // Checked under the lock, then released before the device opens.
    if (M().started) return true;
  }
  // The device opens outside the mixer's lock, as it closes: its thread
  // holds the device's lock while it mixes, which takes the mixer's.
  if (!IsHeadless() && !detail::OpenSdlAudio()) return false;
  Entry entry;
  Mixer& m = M();
  m.started = true;
  // Headless frame counting restarts from the clock at start.
  m.originMs = VirtualClock();
  m.mixedFrames = 0;
  m.output = PcmFormat{};
  return true;
}

void EndAudio() {
  {
    Entry entry;
    if (!M().started) return;
  }
  // The device closes outside the lock, for the reason given in StartAudio.
  if (!IsHeadless()) detail::CloseSdlAudio();
  Entry entry;
  Mixer& m = M();
  m.started = false;
  // Every earlier buffer and renderer handle is invalid after this.
  m.voices.clear();
  m.renderers.clear();
}

bool IsAudioStarted() { return M().started; }

AudioCaps GetAudioCaps() {
  Entry entry;
  // The headless caps are scriptable through SetHeadlessAudioCaps.
  if (IsHeadless()) return M().headlessCaps;
  // The mixer takes any of these formats at any rate in the range.
  return AudioCaps{0xF0F, kFrequencyMin, kFrequencyMax, 0, 0};
}

std::vector<AudioDeviceInfo> ListAudioDevices() {
  if (IsHeadless()) return {{"headless", "Headless mixer"}};
  return detail::ListSdlAudioDevices();
}

// Only recorded; MixAudio's output format does not change. False before StartAudio.
bool SetAudioOutputFormat(const PcmFormat& format) {
  Entry entry;
  if (!M().started) return false;
  M().output = format;
  return true;
}

PcmFormat GetAudioOutputFormat() {
  Entry entry;
  return M().output;
}

int CreateAudioBuffer(const PcmFormat& format, uint32_t bytes) {
  Entry entry;
  Mixer& m = M();
  if (!m.started) return -1;
  // A scripted failure is used up before the format is checked.
  if (IsHeadless() && m.failCreations > 0) {
    --m.failCreations;
    return -1;
  }
  if ((format.channels != 1 && format.channels != 2) || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
      format.sampleRate < kFrequencyMin || format.sampleRate > kFrequencyMax ||
      bytes < static_cast<uint32_t>(format.BlockAlign()))
    return -1;
  auto voice = std::make_unique<Voice>();
  voice->format = format;
  // Trailing bytes that do not fill a frame are never played. Example: 1001 bytes of 16-bit stereo
  // (4 bytes a frame) give 250 frames.
  voice->frames = bytes / format.BlockAlign();
  // 128 is silence for unsigned 8-bit data, and 0 is silence for 16-bit.
  voice->data = std::make_shared<std::vector<uint8_t>>(bytes, format.bitsPerSample == 8 ? 128 : 0);
  return Store(std::move(voice));
}

int DuplicateAudioBuffer(int buffer) {
  Entry entry;
  Voice* source = Find(buffer);
  if (!source) return -1;
  // The copy starts stopped, at position 0, not looping.
  auto voice = std::make_unique<Voice>();
  {
    std::lock_guard lock(source->lock);
    // Shared data: bytes written through a lock of either voice are heard by both.
    voice->data = source->data;
    voice->format = source->format;
    voice->frames = source->frames;
    voice->frequency = source->frequency;
    voice->volume = source->volume;
    voice->pan = source->pan;
  }
  UpdateGains(*voice);
  return Store(std::move(voice));
}

void ReleaseAudioBuffer(int buffer) {
  Entry entry;
  // The data lives on while a duplicate still shares it.
  if (Find(buffer)) M().voices[buffer].reset();
}

bool PlayAudioBuffer(int buffer, bool looping) {
  Entry entry;
  Voice* v = Find(buffer);
  if (!v) return false;
  std::lock_guard lock(v->lock);
  v->playing = true;
  v->looping = looping;
  return true;
}

void StopAudioBuffer(int buffer) {
  Entry entry;
  if (Voice* v = Find(buffer)) {
    std::lock_guard lock(v->lock);
    v->playing = false;
  }
}

bool IsAudioBufferPlaying(int buffer) {
  Entry entry;
  Voice* v = Find(buffer);
  if (!v) return false;
  std::lock_guard lock(v->lock);
  return v->playing;
}

bool LockAudioBuffer(int buffer, uint32_t offset, uint32_t bytes, AudioLock* out) {
  Entry entry;
  Mixer& m = M();
  Voice* v = Find(buffer);
  if (!v || !out) return false;
  if (IsHeadless() && m.failLocks > 0) {
    --m.failLocks;
    return false;
  }
  std::lock_guard lock(v->lock);
  const uint32_t size = static_cast<uint32_t>(v->data->size());
  // The range may wrap but must fit in the buffer and be non-empty.
  if (offset >= size || bytes > size || bytes == 0) return false;
  uint8_t* base = v->data->data();
  *out = AudioLock{};
  out->first = base + offset;
  // Example: size 1000, offset 800 and 400 bytes give 200 bytes at 800 and 200 more from offset 0.
  out->firstBytes = std::min(bytes, size - offset);
  if (out->firstBytes < bytes) {
    out->second = base;
    out->secondBytes = bytes - out->firstBytes;
  }
  return true;
}

bool UnlockAudioBuffer(int buffer, const AudioLock& lock) {
  Entry entry;
  Voice* v = Find(buffer);
  // Writes went straight into the data, so nothing is copied; this only checks the handle and the
  // lock.
  if (!v || (lock.first == nullptr && lock.firstBytes != 0)) return false;
  return true;
}

void SetAudioBufferFrequency(int buffer, uint32_t hz) {
  Entry entry;
  if (Voice* v = Find(buffer)) {
    std::lock_guard lock(v->lock);
    // Example: 50 Hz becomes 100; 0 returns to the data's own rate.
    v->frequency = hz == 0 ? 0 : std::clamp<uint32_t>(hz, kFrequencyMin, kFrequencyMax);
  }
}

void SetAudioBufferVolume(int buffer, int hundredthsDb) {
  Entry entry;
  if (Voice* v = Find(buffer)) {
    std::lock_guard lock(v->lock);
    v->volume = std::clamp(hundredthsDb, kMixerVolumeMin, 0);
    UpdateGains(*v);
  }
}

int GetAudioBufferVolume(int buffer) {
  Entry entry;
  Voice* v = Find(buffer);
  if (!v) return kMixerVolumeMin;
  std::lock_guard lock(v->lock);
  return v->volume;
}

void SetAudioBufferPan(int buffer, int hundredthsDb) {
  Entry entry;
  if (Voice* v = Find(buffer)) {
    std::lock_guard lock(v->lock);
    v->pan = std::clamp(hundredthsDb, -10000, 10000);
    UpdateGains(*v);
  }
}

void SetAudioBufferPosition(int buffer, uint32_t byteOffset) {
  Entry entry;
  if (Voice* v = Find(buffer)) {
    std::lock_guard lock(v->lock);
    const uint32_t frame = byteOffset / v->format.BlockAlign();
    // The byte offset is rounded down to a frame and clamped to the last frame. Example: offset
    // 4002 in 16-bit stereo gives frame 1000.
    v->position = static_cast<uint64_t>(std::min(frame, v->frames ? v->frames - 1 : 0)) << 32;
  }
}

uint32_t GetAudioBufferPlayCursor(int buffer) {
  Entry entry;
  Voice* v = Find(buffer);
  if (!v) return 0;
  std::lock_guard lock(v->lock);
  // The fraction of the position is dropped, so the cursor is always a whole frame in bytes.
  return static_cast<uint32_t>(v->position >> 32) * v->format.BlockAlign();
}

int LiveAudioBufferCount() {
  Entry entry;
  return static_cast<int>(std::count_if(M().voices.begin(), M().voices.end(), [](auto& v) { return v != nullptr; }));
}

int AddAudioRenderer(AudioRenderer renderer, std::function<void()> settle) {
  Entry entry;
  Mixer& m = M();
  auto added = std::make_unique<Mixer::Renderer>(Mixer::Renderer{std::move(renderer), std::move(settle)});
  // The same slot reuse as Store.
  for (size_t i = 0; i < m.renderers.size(); ++i)
    if (!m.renderers[i]) {
      m.renderers[i] = std::move(added);
      return static_cast<int>(i);
    }
  m.renderers.push_back(std::move(added));
  return static_cast<int>(m.renderers.size() - 1);
}

void RemoveAudioRenderer(int renderer) {
  Entry entry;
  Mixer& m = M();
  if (renderer >= 0 && renderer < static_cast<int>(m.renderers.size())) m.renderers[renderer].reset();
}

void SetHeadlessAudioCapture(bool on) {
  Entry entry;
  Mixer& m = M();
  if (on && !m.capture && m.started) {
    // A capture's frames count from the millisecond it begins, so what it
    // holds does not depend on how long the output ran before.
    m.originMs = VirtualClock();
    m.mixedFrames = 0;
  }
  m.capture = on;
  // Switching capture off discards what was captured.
  if (!on) m.captured.clear();
}

std::vector<int16_t> TakeHeadlessAudio() {
  Entry entry;
  // Entry has already mixed up to the clock. The samples are handed over and the store is left
  // empty.
  return std::exchange(M().captured, {});
}

void SetHeadlessAudioCaps(const AudioCaps& caps) {
  Entry entry;
  M().headlessCaps = caps;
}

void FailNextAudioBufferCreations(int count) {
  Entry entry;
  M().failCreations = count;
}

void FailNextAudioBufferLocks(int count) {
  Entry entry;
  M().failLocks = count;
}

void ResetHeadlessAudio() {
  Entry entry;
  Mixer& m = M();
  m.voices.clear();
  m.renderers.clear();
  m.capture = false;
  m.captured.clear();
  // Back to the default caps; no real device is touched.
  m.headlessCaps = AudioCaps{0xF0F, kFrequencyMin, kFrequencyMax, 0, 0};
  m.failCreations = m.failLocks = 0;
  m.started = false;
}

}  // namespace platform
