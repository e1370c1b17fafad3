// One second of MIDI music rendered by the synthesiser, played from its
// start and looping, in renders of one game frame (16 ms of virtual time):
//   Band: eight instruments playing chords, the cost of a real song.
//   NoteFlood: 100,000 note-ons at one instant in one track (400 KB).
//   TempoFlood: a tempo of 1 us per beat with 4,000 events a tick apart.
//   ControllerLoop: 100,000 controllers at one instant in a song that ends
//   where it starts (400 KB), started again and again.
// Goal: the floods under 0.1 s of CPU for their second of sound (the
// synthesiser stops them), the band as before.
#include <benchmark/benchmark.h>

#if __has_include("support/MidiFloods.h")
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"
#include "support/MidiFloods.h"
#include "support/SoundFixtures.h"

namespace {

soundtest::Bytes Band() {
  const std::vector<int> band = {0, 4, 24, 32, 48, 52, 56, 73};
  std::vector<soundtest::MidiNote> notes;
  for (int bar = 0; bar < 2; ++bar)
    for (int key : {60, 64, 67})
      for (int channel = 0; channel < static_cast<int>(band.size()); ++channel)
        notes.push_back({key + bar, bar * 480, 480, channel});
  return soundtest::MidiFile(notes, band);
}

void RenderOneSecond(benchmark::State& state, const soundtest::Bytes& file) {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetVirtualClock(1000);
  platform::ResetHeadlessAudio();
  if (!platform::StartAudio() || !platform::StartMidi()) {
    state.SkipWithError("no mixer or no General MIDI SoundFont");
    return;
  }
  platform::SetMidiLogSink([](const std::string&) {});
  const int song = platform::OpenMidiSong(file.data(), file.size());
  if (song < 0) {
    state.SkipWithError("song refused");
    return;
  }
  for (auto _ : state) {
    platform::PlayMidiSong(song, true);
    for (int ms = 0; ms < 1000; ms += 16) {
      platform::AdvanceVirtualClock(std::min(16, 1000 - ms));
      platform::TakeHeadlessAudio();
    }
    platform::StopMidiSong(song);
  }
  platform::CloseMidiSong(song);
  platform::EndMidi();
  platform::EndAudio();
  platform::ResetHeadlessAudio();
}

void BM_MidiBandOneSecond(benchmark::State& state) { RenderOneSecond(state, Band()); }
BENCHMARK(BM_MidiBandOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiNoteFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiNoteFlood()); }
BENCHMARK(BM_MidiNoteFloodOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidiTempoFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiTempoFlood()); }
BENCHMARK(BM_MidiTempoFloodOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidiControllerLoopOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiControllerLoop());
}
BENCHMARK(BM_MidiControllerLoopOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
#endif
