#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"
#include "support/MidiReference.h"
#include "support/SoundFixtures.h"

namespace miditest {

using soundtest::Bytes;

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A piano note of 960 ticks (one second), and the end of a track.
inline const Bytes kNote = {0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x87, 0x40, 0x80, 0x3C, 0x00};
inline const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// The headless mixer with the synthesiser joined, its log lines collected.
class MidiSynth : public testing::Test {
 protected:
  void SetUp() override {
    soundtest::SetUpSynthesiserLibrary();
    ASSERT_TRUE(soundtest::StartCapturingHeadlessAudio());
    platform::SetMidiLogSink([this](const std::string& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    platform::EndMidi();
    platform::SetMidiLogSink({});
    platform::SetMidiSoundFont(platform::kGeneralMidiSoundFont);
    platform::EndAudio();
    platform::ResetHeadlessAudio();
  }
  static int Peak(uint32_t ms) { return soundtest::CapturedPeak(ms); }
  // The next `ms` of the mixer's output; what was mixed before is dropped,
  // so that a song played next starts at the first frame.
  static std::vector<int16_t> Listen(uint32_t ms) {
    platform::AdvanceVirtualClock(ms);
    return platform::TakeHeadlessAudio();
  }
  static void Drain() { platform::TakeHeadlessAudio(); }
  std::vector<std::string> lines_;
};

}  // namespace miditest
