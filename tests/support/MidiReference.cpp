/*
 * Renders reference audio through FluidSynth's own MIDI player, then converts it to 16-bit
 * samples. The deleters let unique_ptr free the settings, the synthesiser and the player.
 * RenderWithLibraryPlayer's output feeds MixedLikeThePlayer.
 */
#include "support/MidiReference.h"

#include <fluidsynth.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/midi/Midi.h"

namespace soundtest {

namespace {

struct SettingsDeleter {
  void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};
struct PlayerDeleter {
  void operator()(fluid_player_t* player) const {
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
};

}  // namespace

void SetUpSynthesiserLibrary() {
  static std::once_flag once;
  // Runs once even when threads call together; a failure to make settings still counts as the one
  // run.
  std::call_once(once, [] {
    const std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) return;
    const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  });
}

std::vector<float> RenderWithLibraryPlayer(const Bytes& file, int frames, bool looping) {
  // Declared in this order so that the player goes before its synthesiser
  // and the synthesiser before its settings.
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  if (!settings) return {};
  fluid_settings_setnum(settings.get(), "synth.sample-rate", 44100);
  fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
  fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
  // Sample timing advances the player by rendered frames rather than by clock time, so renders
  // repeat exactly.
  fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth || fluid_synth_sfload(synth.get(), platform::kGeneralMidiSoundFont, 1) == FLUID_FAILED) return {};
  fluid_synth_set_gain(synth.get(), platform::kMidiSynthGain);
  std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
  if (!player || fluid_player_add_mem(player.get(), file.data(), file.size()) != FLUID_OK) return {};
  fluid_player_set_loop(player.get(), looping ? -1 : 1);
  if (fluid_player_play(player.get()) != FLUID_OK) return {};
  // Block by block, as the player's synthesiser renders: a longer write lets
  // the library render several blocks in one go, which rounds the last bit
  // of some samples otherwise.
  constexpr int kBlock = 64;
  std::vector<float> stereo(2 * static_cast<size_t>(std::max(frames, 0)));
  for (int at = 0; at < frames; at += kBlock) {
    float* out = stereo.data() + 2 * static_cast<size_t>(at);
    // Interleaved output: left at even indices, right at odd ones; 100 frames render as 64, then
    // 36.
    fluid_synth_write_float(synth.get(), std::min(kBlock, frames - at), out, 0, 2, out, 1, 2);
  }
  return stereo;
}

std::vector<int16_t> MixedLikeThePlayer(const std::vector<float>& stereo) {
  constexpr float kScale = 32768.0f * 256.0f;
  std::vector<int16_t> out(stereo.size());
  for (size_t i = 0; i < stereo.size(); ++i) {
    const auto mixed = static_cast<int32_t>(std::clamp(stereo[i], -1.0f, 1.0f) * kScale);
    // Adding 128 before the shift rounds to nearest: 1.0 gives 32768, which is clamped to 32767,
    // and -1.0 gives -32768.
    out[i] = static_cast<int16_t>(std::clamp((mixed + 128) >> 8, -32768, 32767));
  }
  return out;
}

}  // namespace soundtest
