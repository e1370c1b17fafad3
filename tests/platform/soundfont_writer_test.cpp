#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/SoundFontWriter.h"

namespace {

constexpr int kRate = 44100;

// The power of `signal` at `hz` (Goertzel).
double PowerAt(const std::vector<float>& signal, double hz) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
  double previous = 0, beforeThat = 0;
  for (float value : signal) {
    const double next = value + coefficient * previous - beforeThat;
    beforeThat = previous;
    previous = next;
  }
  return previous * previous + beforeThat * beforeThat - coefficient * previous * beforeThat;
}

float PeakOf(const std::vector<float>& signal, size_t from = 0) {
  float peak = 0;
  for (size_t i = from; i < signal.size(); ++i) peak = std::max(peak, std::abs(signal[i]));
  return peak;
}

struct Note {
  const char* what;
  int channel;
  int program;
  int key;
  bool tonal;  // held at its pitch for as long as it is held; drums die away
};

// The written SoundFont loads into the synthesiser with a preset for every
// General MIDI program and the drum kit, and notes of a few programs and
// drums sound, unclipped; a held note stays at its level (its sample loops)
// and at its key's pitch. The file is about the size asked, small or large.
TEST(SoundFontWriter, WritesAGeneralMidiSoundFontOfTheSizeAsked) {
  const Note notes[] = {
      {"piano", 0, 0, 60, true},      {"violin", 1, 40, 55, true},        {"flute", 2, 73, 84, true},
      {"bass drum", 9, 0, 36, false}, {"closed hi-hat", 9, 0, 42, false},
  };
  for (size_t asked : {size_t{1} << 20, size_t{20} << 20}) {
    SCOPED_TRACE(std::to_string(asked) + " bytes of samples");
    ScratchFolder folder;
    const std::filesystem::path file = folder.Path() / "gm.sf2";
    ASSERT_TRUE(soundtest::WriteSoundFont(file, asked));
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(file)), static_cast<double>(asked), asked / 20.0);

    std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                                 delete_fluid_settings);
    ASSERT_TRUE(settings);
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
    std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                        delete_fluid_synth);
    ASSERT_TRUE(synth);
    const int id = fluid_synth_sfload(synth.get(), file.c_str(), 1);
    ASSERT_NE(id, FLUID_FAILED);
    fluid_sfont_t* soundFont = fluid_synth_get_sfont_by_id(synth.get(), id);
    ASSERT_NE(soundFont, nullptr);
    for (int program = 0; program < 128; ++program)
      EXPECT_NE(fluid_sfont_get_preset(soundFont, 0, program), nullptr) << "program " << program;
    EXPECT_NE(fluid_sfont_get_preset(soundFont, 128, 0), nullptr) << "drum kit";

    for (const Note& note : notes) {
      SCOPED_TRACE(note.what);
      fluid_synth_program_change(synth.get(), note.channel, note.program);
      fluid_synth_noteon(synth.get(), note.channel, note.key, 100);
      // Half a second of the held note, both channels summed.
      std::vector<float> left(kRate / 2), right(kRate / 2);
      fluid_synth_write_float(synth.get(), static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0, 1);
      fluid_synth_all_sounds_off(synth.get(), -1);
      std::vector<float> mono(left.size());
      for (size_t i = 0; i < mono.size(); ++i) mono[i] = left[i] + right[i];
      const float peak = std::max(PeakOf(left), PeakOf(right));
      EXPECT_GT(peak, 0.01f);  // -40 dBFS
      EXPECT_LT(peak, 1.0f);
      if (!note.tonal) continue;
      EXPECT_GT(PeakOf(mono, mono.size() * 9 / 10), PeakOf(mono) / 2) << "the last 50 ms";
      const double hz = 440 * std::exp2((note.key - 69) / 12.0);
      const double power = PowerAt(mono, hz);
      for (double semitone : {-1.0, 1.0})
        EXPECT_GT(power, 10 * PowerAt(mono, hz * std::exp2(semitone / 12))) << "a semitone " << semitone;
    }
  }
}

// A layered SoundFont's note starts a voice for each layer, whatever its
// program and key, the drums too.
TEST(SoundFontWriter, ALayeredSoundFontsNoteStartsAVoiceALayer) {
  for (int layers : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(layers) + " layers");
    ScratchFolder folder;
    const std::filesystem::path file = folder.Path() / "gm.sf2";
    ASSERT_TRUE(soundtest::WriteSoundFont(file, size_t{1} << 20, layers));
    std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                                 delete_fluid_settings);
    ASSERT_TRUE(settings);
    std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                        delete_fluid_synth);
    ASSERT_TRUE(synth);
    ASSERT_NE(fluid_synth_sfload(synth.get(), file.c_str(), 1), FLUID_FAILED);
    for (const auto& [channel, program, key] :
         {std::array{0, 0, 21}, std::array{1, 48, 60}, std::array{2, 127, 108}, std::array{9, 0, 38}}) {
      fluid_synth_program_change(synth.get(), channel, program);
      const int before = fluid_synth_get_active_voice_count(synth.get());
      fluid_synth_noteon(synth.get(), channel, key, 100);
      EXPECT_EQ(fluid_synth_get_active_voice_count(synth.get()) - before, layers)
          << "channel " << channel << ", program " << program << ", key " << key;
    }
  }
}

}  // namespace
