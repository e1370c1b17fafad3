// One second of MIDI music rendered by the synthesiser, played from its
// start and looping, in renders of one game frame (16 ms of virtual time):
//   Band: eight instruments playing chords, the cost of a real song.
//   BendingBand: sixteen channels of five-note chords (some 230 voices),
//   each bending at every tick of 960 a beat at 300 bpm (77,000 events a
//   second); StreamingBand: eight of them with a bend, an expression and a
//   modulation at every tick of 480 at 200 bpm.
//   PianoCadenza: 500 notes a second with the pedal down. Dense real songs:
//   played whole, never stopped.
//   NoteFlood: 100,000 note-ons at one instant in one track (400 KB);
//   HeldNoteFlood: the same on keys 36 to 95; SpreadNoteFlood: 100,000
//   note-ons spread over two seconds on sixteen channels, each released a
//   tick later.
//   TempoFlood: a tempo of 1 us per beat with 4,000 events a tick apart;
//   TempoFloodVariant: a fuzzer's variant of it.
//   ControllerLoop: 100,000 controllers at one instant in a song that ends
//   where it starts (400 KB).
// The SoundFont loads before the time counts; each iteration plays the song
// from its start. Goal: the floods under 0.1 s of CPU for their second of
// sound (the synthesiser stops them), the band as before.
//
// BM_MidiFlood/KIND/FONT: two seconds of a flood of one kind of event under
// a held chord (MidiFloodUnderChord: 150 notes on fifteen channels, then
// the kind's events at every tick of 960 a second), looping; KIND 0 is the
// chord alone, the last two the songs that start again in every block and
// every 5 ms. FONT 0 is Debian's TimGM6mb, 1 a General MIDI SoundFont of
// 150 MB the benchmark writes, 2 the SoundFont named by
// PLAYER_BENCH_SOUNDFONT (skipped without), e.g. FluidR3_GM. Counters: the
// process's CPU in each of the two seconds of sound (ms), when the flood
// was stopped (s; 0 for never) and its events a second. Goal: each flood
// stopped within its first second or under 100 ms of CPU a second beyond
// what the chord alone costs. Run on one core (taskset -c N) for figures
// that do not hang on the machine's other work.
#include <benchmark/benchmark.h>

#if __has_include("support/MidiFloods.h")
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MidiBench.h"
#include "support/MidiFloods.h"
#include "support/MidiSongs.h"
#include "support/SoundFixtures.h"
#include "support/SoundFontWriter.h"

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
int OpenOnHeadlessSynth(benchmark::State& state, const soundtest::Bytes& file,
                        const std::filesystem::path& soundFont = platform::kGeneralMidiSoundFont) {
  if (!StartHeadlessMidi(soundFont) || !platform::StartMidi()) {
    state.SkipWithError("no mixer or no General MIDI SoundFont");
    return -1;
  }
  const int song = platform::OpenMidiSong(file.data(), file.size());
  if (song < 0) state.SkipWithError("song refused");
  return song;
}

void CloseHeadlessSynth(int song) {
  platform::CloseMidiSong(song);
  EndHeadlessMidi();
}

void RenderOneSecond(benchmark::State& state, const soundtest::Bytes& file) {
  const int song = OpenOnHeadlessSynth(state, file);
  if (song < 0) return;
  // The SoundFont loads before the time counts: the figures are the song's
  // own, at a steady state.
  platform::PlayMidiSong(song, true);
  platform::AdvanceVirtualClock(1);
  platform::TakeHeadlessAudio();
  platform::StopMidiSong(song);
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

void BM_MidiPianoCadenzaOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiPianoCadenza(500, 2));
}
BENCHMARK(BM_MidiPianoCadenzaOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiNoteFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiNoteFlood()); }
BENCHMARK(BM_MidiNoteFloodOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiHeldNoteFloodOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiNoteFlood(100000, 36, 60));
}
BENCHMARK(BM_MidiHeldNoteFloodOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiSpreadNoteFloodOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiSpreadNoteFlood());
}
BENCHMARK(BM_MidiSpreadNoteFloodOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiTempoFloodOneSecond(benchmark::State& state) { RenderOneSecond(state, soundtest::MidiTempoFlood()); }
BENCHMARK(BM_MidiTempoFloodOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiTempoFloodVariantOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiTempoFloodVariant());
}
BENCHMARK(BM_MidiTempoFloodVariantOneSecond)->Unit(benchmark::kMillisecond);

void BM_MidiControllerLoopOneSecond(benchmark::State& state) {
  RenderOneSecond(state, soundtest::MidiControllerLoop());
}
BENCHMARK(BM_MidiControllerLoopOneSecond)->Unit(benchmark::kMillisecond);

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A flood as the benchmark plays it, named for its label.
struct Flood {
  std::string name;
  soundtest::Bytes file;
  int perSecond;
};

const std::vector<Flood>& Floods() {
  static const std::vector<Flood> floods = [] {
    std::vector<Flood> all;
    const soundtest::MidiFloodKind chord{"the held chord alone", 0, [](int) { return soundtest::Bytes{}; }};
    all.push_back({chord.name, soundtest::MidiFloodUnderChord(chord, 2), 0});
    for (const soundtest::MidiFloodKind& kind : soundtest::MidiFloodKinds())
      all.push_back({kind.name, soundtest::MidiFloodUnderChord(kind, 2), kind.perTick * 960});
    all.push_back({"a song that starts again in every block", soundtest::MidiRestartsEveryBlock(), 0});
    all.push_back({"a song that loops every 5 ms", soundtest::MidiLoopsEvery5Ms(), 0});
    return all;
  }();
  return floods;
}

void BM_MidiFlood(benchmark::State& state) {
  const Flood& flood = Floods()[static_cast<size_t>(state.range(0))];
  state.SetLabel(flood.name);
  const std::filesystem::path soundFont = soundtest::BenchmarkSoundFont(state.range(1));
  if (soundFont.empty()) return state.SkipWithError("no such SoundFont");
  const int song = OpenOnHeadlessSynth(state, flood.file, soundFont);
  if (song < 0) return;
  // The SoundFont loads before the time counts.
  platform::PlayMidiSong(song, true);
  platform::AdvanceVirtualClock(1);
  platform::TakeHeadlessAudio();
  platform::StopMidiSong(song);
  std::array<double, 2> cpu{};
  double stoppedAt = 0;
  for (auto _ : state) {
    platform::PlayMidiSong(song, true);
    stoppedAt = 0;
    for (size_t second = 0; second < cpu.size(); ++second) {
      const double before = ProcessCpuMs();
      for (int ms = 0; ms < 1000; ms += 16) {
        platform::AdvanceVirtualClock(std::min(16, 1000 - ms));
        platform::TakeHeadlessAudio();
        if (stoppedAt == 0 && !platform::IsMidiSongPlaying(song))
          stoppedAt = static_cast<double>(second) + std::min(ms + 16, 1000) / 1000.0;
      }
      cpu[second] = ProcessCpuMs() - before;
    }
    platform::StopMidiSong(song);
  }
  CloseHeadlessSynth(song);
  state.counters["first_s_cpu_ms"] = cpu[0];
  state.counters["second_s_cpu_ms"] = cpu[1];
  state.counters["stopped_at_s"] = stoppedAt;
  state.counters["events_a_s"] = flood.perSecond;
}
BENCHMARK(BM_MidiFlood)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(soundtest::MidiFloodKinds().size()) + 2, 1),
                   {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The game's thread and the audio thread as a player has them, in real
// time: the audio thread renders SDL's buffer of 1,024 frames every 23.2 ms
// (MixAudio, as SDL's callback does), the game's thread runs frames of
// 16.7 ms. The sound starts and the game reads its songs (the SoundFont
// starts loading) and asks for its BGM at once; once the SoundFont is
// loaded the BGM changes to another song, then to a 300 s song of sixteen
// channels with an expression change every 4 ticks (1.1 million
// controllers before 290 s, 4.6 MB) started 290 s in, then to a song of a
// second that loops three times.
// Counters: load_ms, from the sound's start to the SoundFont loaded;
// slowest_frame_ms, the slowest game frame's MIDI calls (goal under
// 16.7 ms); longest_render_ms, the slowest render (goal under a quarter of
// the 23.2 ms buffer); first_note_ms, the longest from an ask made once the
// SoundFont is loaded to the first render with the song's sound (goal under
// 50 ms). Arg: the SoundFont, as for the floods.
void BM_MidiGameAndAudioThreads(benchmark::State& state) {
  const std::filesystem::path soundFont = soundtest::BenchmarkSoundFont(state.range(0));
  if (soundFont.empty()) return state.SkipWithError("no such SoundFont");
  if (!StartHeadlessMidi(soundFont)) return state.SkipWithError("no mixer");
  const std::vector<soundtest::Bytes> files = {soundtest::MidiFile({{60, 0, 1920}, {64, 0, 1920}, {67, 0, 1920}}),
                                               Band(), soundtest::MidiHeldNotesWithExpression(300, 4),
                                               soundtest::MidiFile({{62, 0, 480}, {65, 0, 480}, {69, 480, 480}})};
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double load = 0, slowestFrame = 0, longestRender = 0, firstNote = 0;
  for (auto _ : state) {
    std::atomic<bool> run{true};
    std::atomic<int64_t> askedAt{-1};  // nanoseconds since `origin` of the ask awaiting its first note
    const Clock::time_point origin = Clock::now();
    std::atomic<double> longest{0}, first{0};
    std::thread audio([&] {
      std::vector<int16_t> out(2 * 1024);
      auto next = Clock::now();
      while (run) {
        const auto begin = Clock::now();
        const int64_t asked = askedAt.load();
        platform::MixAudio(out.data(), 1024);
        const auto end = Clock::now();
        longest = std::max(longest.load(), ms(end - begin));
        const int64_t began = std::chrono::duration_cast<std::chrono::nanoseconds>(begin - origin).count();
        if (asked >= 0 && began >= asked && soundtest::PeakOf(out) > 0) {
          first = std::max(first.load(), ms(end - origin) - static_cast<double>(asked) / 1e6);
          int64_t expected = asked;
          askedAt.compare_exchange_strong(expected, -1);
        }
        next += std::chrono::microseconds(23220);
        std::this_thread::sleep_until(next);
      }
    });
    const auto ask = [&](int song, int64_t fromMs, bool looping) {
      askedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count();
      platform::PlayMidiSongFrom(song, looping, fromMs);
    };
    std::vector<int> songs;
    Clock::time_point loadAsked, frameStart = Clock::now();
    int loadedFrame = -1;
    for (int frame = 0; frame < 60 * 9; ++frame) {
      const auto before = Clock::now();
      if (frame == 0) {
        platform::StartMidi();
        loadAsked = Clock::now();
        for (const soundtest::Bytes& file : files) songs.push_back(platform::OpenMidiSong(file.data(), file.size()));
        platform::PlayMidiSong(songs[0], true);
      }
      if (loadedFrame < 0 && platform::IsMidiSoundFontLoaded()) {
        loadedFrame = frame;
        load = std::max(load, ms(Clock::now() - loadAsked));
      }
      if (loadedFrame >= 0) {
        const int since = frame - loadedFrame;
        if (since == 60) ask(songs[1], 0, true);
        if (since == 120) ask(songs[2], 290000, true);
        if (since == 180) ask(songs[3], 0, true);
      }
      slowestFrame = std::max(slowestFrame, ms(Clock::now() - before));
      frameStart += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frameStart);
    }
    if (loadedFrame < 0 || !platform::IsMidiSongPlaying(songs[3])) state.SkipWithError("the songs did not play");
    run = false;
    audio.join();
    longestRender = std::max(longestRender, longest.load());
    firstNote = std::max(firstNote, first.load());
    platform::EndMidi();
  }
  EndHeadlessMidi();
  state.counters["load_ms"] = load;
  state.counters["slowest_frame_ms"] = slowestFrame;
  state.counters["longest_render_ms"] = longestRender;
  state.counters["first_note_ms"] = firstNote;
}
BENCHMARK(BM_MidiGameAndAudioThreads)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
#endif
