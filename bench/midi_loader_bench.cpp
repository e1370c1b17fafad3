// What the MIDI music's threads cost the game's and the audio thread, in
// real time:
//   EndDuringSoundFontLoad: the game ends while the SoundFont loads (the
//   first song has just been handed over): how long its end takes, the
//   load given up. Arg 0: the SoundFont (BenchmarkSoundFont: 0 Debian's
//   TimGM6mb, 1 one of 150 MB written, 2 PLAYER_BENCH_SOUNDFONT's). Arg 1:
//   milliseconds after the load begins reading. Counters: end_ms (slowest),
//   load_ms (a whole load, for scale).
//   SongChangesAtFullPolyphony: the audio thread renders SDL's buffer of
//   1,024 frames every 23.2 ms while the game changes its song every 100 ms,
//   each song sounding every voice (256) of the synthesiser; the
//   synthesisers of the songs replaced are freed meanwhile (arg: the
//   SoundFont, as above). Counters:
//   longest_render_ms with the changes, steady_render_ms the longest while
//   one song plays on (goal: the changes add well under a millisecond).
#include <benchmark/benchmark.h>

#if __has_include("support/ProcessState.h")
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MidiBench.h"
#include "support/ProcessState.h"
#include "support/SoundFixtures.h"
#include "support/SoundFontWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_MidiEndDuringSoundFontLoad(benchmark::State& state) {
  const std::filesystem::path soundFont = soundtest::BenchmarkSoundFont(state.range(0));
  if (soundFont.empty()) return state.SkipWithError("no such SoundFont");
  if (!StartHeadlessMidi(soundFont)) return state.SkipWithError("no mixer");
  const soundtest::Bytes song = soundtest::MidiFile({{60, 0, 960}});
  // A whole load, for scale: the mix waits for it once a song is asked for.
  const auto loadStart = Clock::now();
  platform::StartMidi();
  const int first = platform::OpenMidiSong(song.data(), song.size());
  platform::PlayMidiSong(first, false);
  platform::AdvanceVirtualClock(1);
  platform::TakeHeadlessAudio();
  const double load = Ms(Clock::now() - loadStart);
  platform::EndMidi();
  double slowest = 0;
  for (auto _ : state) {
    platform::StartMidi();
    platform::OpenMidiSong(song.data(), song.size());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (DescriptorsOn(soundFont).empty() && Clock::now() < deadline) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
    const auto begin = Clock::now();
    platform::EndMidi();
    const double took = Ms(Clock::now() - begin);
    slowest = std::max(slowest, took);
    state.SetIterationTime(took / 1000);
  }
  EndHeadlessMidi();
  state.counters["end_ms"] = slowest;
  state.counters["load_ms"] = load;
}
BENCHMARK(BM_MidiEndDuringSoundFontLoad)
    ->ArgsProduct({{0, 1, 2}, {0, 20, 100, 400}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sixteen channels of sixteen held notes: every voice of the synthesiser.
soundtest::Bytes FullPolyphony(int lowestKey) {
  std::vector<soundtest::MidiNote> notes;
  std::vector<int> programs;
  for (int channel = 0; channel < 16; ++channel) {
    programs.push_back(channel * 8 % 128);
    for (int n = 0; n < 16; ++n) notes.push_back({lowestKey + 2 * n, 0, 960 * 60, channel});
  }
  return soundtest::MidiFile(notes, programs);
}

void BM_MidiSongChangesAtFullPolyphony(benchmark::State& state) {
  const std::filesystem::path soundFont = soundtest::BenchmarkSoundFont(state.range(0));
  if (soundFont.empty()) return state.SkipWithError("no such SoundFont");
  if (!StartHeadlessMidi(soundFont) || !platform::StartMidi()) return state.SkipWithError("no mixer");
  const soundtest::Bytes a = FullPolyphony(36), b = FullPolyphony(37);
  const int songs[2] = {platform::OpenMidiSong(a.data(), a.size()), platform::OpenMidiSong(b.data(), b.size())};
  // Loaded, and the first song heard, before the time counts.
  platform::PlayMidiSong(songs[0], true);
  platform::AdvanceVirtualClock(100);
  platform::TakeHeadlessAudio();
  double longest = 0, steady = 0;
  for (auto _ : state) {
    std::atomic<bool> run{true}, changing{false};
    std::atomic<double> changingLongest{0}, steadyLongest{0};
    std::thread audio([&] {
      std::vector<int16_t> out(2 * 1024);
      auto next = Clock::now();
      while (run) {
        const bool changes = changing;
        const auto begin = Clock::now();
        platform::MixAudio(out.data(), 1024);
        const double took = Ms(Clock::now() - begin);
        std::atomic<double>& longestNow = changes ? changingLongest : steadyLongest;
        longestNow = std::max(longestNow.load(), took);
        next += std::chrono::microseconds(23220);
        std::this_thread::sleep_until(next);
      }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    changing = true;
    for (int change = 1; change <= 30; ++change) {
      platform::PlayMidiSong(songs[change % 2], true);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run = false;
    audio.join();
    longest = std::max(longest, changingLongest.load());
    steady = std::max(steady, steadyLongest.load());
  }
  EndHeadlessMidi();
  state.counters["longest_render_ms"] = longest;
  state.counters["steady_render_ms"] = steady;
}
BENCHMARK(BM_MidiSongChangesAtFullPolyphony)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
#endif
