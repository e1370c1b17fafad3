#pragma once

// The set-up the MIDI benchmarks share: the headless mixer on the virtual
// clock, with the SoundFont a benchmark chose and the synthesiser's log
// dropped.

#include <filesystem>
#include <string>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"

// MIDI itself is not started: a benchmark starts it where its time counts.
// False when the mixer does not start.
inline bool StartHeadlessMidi(const std::filesystem::path& soundFont = platform::kGeneralMidiSoundFont) {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetVirtualClock(1000);
  platform::ResetHeadlessAudio();
  if (!platform::StartAudio()) return false;
  platform::SetMidiSoundFont(soundFont.string());
  platform::SetMidiLogSink([](const std::string&) {});
  return true;
}

// Ends MIDI and the mixer, the default SoundFont set again.
inline void EndHeadlessMidi() {
  platform::EndMidi();
  platform::EndAudio();
  platform::ResetHeadlessAudio();
  platform::SetMidiSoundFont(platform::kGeneralMidiSoundFont);
}
