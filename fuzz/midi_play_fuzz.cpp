// Opens MIDI file images as the MIDI module does and plays each one, looping
// from a start position, for 300 ms of sound: a file is either refused at
// open or plays, and every render ends soon (a player that keeps starting its
// song again, or whose events ask more of the synthesiser than it can play,
// is stopped). Without a General MIDI SoundFont nothing opens and only the
// file reader runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"

namespace {

bool gMidi = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetVirtualClock(1000);
  if (!platform::StartAudio()) std::abort();
  platform::SetMidiLogSink([](const std::string&) {});
  gMidi = platform::StartMidi();
  if (gMidi) {
    // The SoundFont (megabytes) loads from the start, and the mix waits for
    // it: here, outside the time of every input. The song is
    // one track with nothing but its end.
    static const std::string kEmptySong("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    const int song = platform::OpenMidiSong(reinterpret_cast<const uint8_t*>(kEmptySong.data()), kEmptySong.size());
    if (!platform::PlayMidiSong(song, false)) std::abort();
    platform::AdvanceVirtualClock(10);
    platform::TakeHeadlessAudio();
    if (!platform::IsMidiSoundFontLoaded()) std::abort();
    platform::CloseMidiSong(song);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gMidi) return 0;
  const int song = platform::OpenMidiSong(data, size);
  if (song < 0) return 0;
  if (!platform::PlayMidiSongFrom(song, true, 250)) std::abort();
  for (int i = 0; i < 6; ++i) {
    platform::AdvanceVirtualClock(50);
    platform::TakeHeadlessAudio();  // the mixer renders up to the clock
  }
  platform::IsMidiSongPlaying(song);
  platform::StopMidiSong(song);
  platform::CloseMidiSong(song);
  return 0;
}
