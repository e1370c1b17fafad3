// One second of MIDI music rendered by the synthesiser, played from its
// start and looping, in renders of one game frame (16 ms of virtual time):
//   Band: eight instruments playing chords, the cost of a real song.
//   BendingBand: sixteen channels of five-note chords (some 230 voices),
//   each bending at every tick of 960 a beat at 300 bpm (77,000 events a
//   second); StreamingBand: eight of them with a bend, an expression and a
//   modulation at every tick of 480 at 200 bpm. Dense real songs: played
//   whole, never stopped.
//   NoteFlood: 100,000 note-ons at one instant in one track (400 KB).
//   TempoFlood: a tempo of 1 us per beat with 4,000 events a tick apart.
//   ControllerLoop: 100,000 controllers at one instant in a song that ends
//   where it starts (400 KB), started again and again.
// Goal: the floods under 0.1 s of CPU for their second of sound (the
// synthesiser stops them), the band as before.
// LateStart: a 300 s song of sixteen channels with an expression change
// every 4 ticks (1.1 million controllers before 290 s, 4.6 MB) started at
// 290 s, then five seconds of 16 ms frames (its chords struck again at 292 s). Counters: play_ms, the start
// itself (on the game's thread: the state at 290 s, the reading of the
// file, the first block), and slowest_frame_ms, the slowest render of a
// frame after it. Goal: every frame under 20 ms.
#include <benchmark/benchmark.h>

#if __has_include("support/MidiFloods.h")
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/audio/Audio.h"
#include "platform/midi/Midi.h"
#include "platform/time/Time.h"
#include "support/MidiFloods.h"
#include "support/MidiSongs.h"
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

// The headless mixer with the synthesiser, `file` opened in it; -1 (the
// benchmark skipped) when either fails.
int OpenOnHeadlessSynth(benchmark::State& state, const soundtest::Bytes& file) {
  platform::SetBackend(platform::Backend::Headless);
  platform::SetVirtualClock(1000);
  platform::ResetHeadlessAudio();
  if (!platform::StartAudio() || !platform::StartMidi()) {
    state.SkipWithError("no mixer or no General MIDI SoundFont");
    return -1;
  }
  platform::SetMidiLogSink([](const std::string&) {});
  const int song = platform::OpenMidiSong(file.data(), file.size());
  if (song < 0) state.SkipWithError("song refused");
  return song;
}

void CloseHeadlessSynth(int song) {
  platform::CloseMidiSong(song);
  platform::EndMidi();
  platform::EndAudio();
  platform::ResetHeadlessAudio();
}

void RenderOneSecond(benchmark::State& state, const soundtest::Bytes& file) {
  const int song = OpenOnHeadlessSynth(state, file);
  if (song < 0) return;
  for (auto _ : state) {
    platform::PlayMidiSong(song, true);
    for (int ms = 0; ms < 1000; ms += 16) {
      platform::AdvanceVirtualClock(std::min(16, 1000 - ms));
      platform::TakeHeadlessAudio();
    }
    platform::StopMidiSong(song);
  }
  CloseHeadlessSynth(song);
}

void BM_MidiBandOneSecond(benchmark::State& state) { RenderOneSecond(state, Band()); }
BENCHMARK(BM_MidiBandOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiBendingBandOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiBandBendingEveryTick(960, 300, 2));
}
BENCHMARK(BM_MidiBendingBandOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiStreamingBandOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiBandStreamingEveryTick(480, 200, 2, 8));
}
BENCHMARK(BM_MidiStreamingBandOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiNoteFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiNoteFlood()); }
BENCHMARK(BM_MidiNoteFloodOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidiTempoFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiTempoFlood()); }
BENCHMARK(BM_MidiTempoFloodOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidiControllerLoopOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiControllerLoop());
}
BENCHMARK(BM_MidiControllerLoopOneSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidiLateStart(benchmark::State& state) {
  const soundtest::Bytes file = soundtest::MidiHeldNotesWithExpression(300, 4);
  const int song = OpenOnHeadlessSynth(state, file);
  if (song < 0) return;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double play = 0, slowest = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    platform::PlayMidiSongFrom(song, true, 290000);
    play = std::max(play, ms(Clock::now() - start));
    for (int frame = 0; frame < 313; ++frame) {
      platform::AdvanceVirtualClock(16);
      const auto before = Clock::now();
      platform::TakeHeadlessAudio();
      slowest = std::max(slowest, ms(Clock::now() - before));
    }
    if (!platform::IsMidiSongPlaying(song)) state.SkipWithError("the song was stopped");
    platform::StopMidiSong(song);
  }
  state.counters["play_ms"] = play;
  state.counters["slowest_frame_ms"] = slowest;
  CloseHeadlessSynth(song);
}
BENCHMARK(BM_MidiLateStart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
#endif
