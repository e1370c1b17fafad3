/*
 * Builds single-track MIDI files that flood the synthesiser, each as track bytes handed to
 * MidiFileOfTracks. Fixed floods go through OneTrackOf, which appends four-byte events from a
 * generator and then the end-of-track event. The spread flood and the chord flood write their own
 * delta times, keeping the tick of the last event so that each delta is the gap since it.
 * MidiFloodUnderChord plays the generators listed by MidiFloodKinds at every tick, and three
 * floods are read from the fuzz seed files.
 */
#include "support/MidiFloods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace soundtest {

namespace {

// A one-track file: `head`, then `count` four-byte events made by `event`,
// then the end of the track.
template <typename Event>
Bytes OneTrackOf(Bytes head, int count, const Event& event) {
  // Reserves exactly what is appended: four bytes an event, plus four for the end-of-track event.
  head.reserve(head.size() + static_cast<size_t>(count) * 4 + 4);
  for (int i = 0; i < count; ++i) {
    const std::array<uint8_t, 4> bytes = event(i);
    head.insert(head.end(), bytes.begin(), bytes.end());
  }
  head.insert(head.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({head});
}

uint8_t Low7(int i) { return static_cast<uint8_t>(i % 128); }

constexpr int kDrums = 9;

// Event i's status on the fifteen channels that hold the chord, in turn.
uint8_t Status(uint8_t kind, int i) {
  // i % 15 maps to channels 0-8 and 10-15, skipping drum channel 9: i = 9 gives 10, i = 14 gives
  // 15, and i = 15 wraps to 0.
  const int channel = i % 15;
  return static_cast<uint8_t>(kind | (channel < kDrums ? channel : channel + 1));
}

// Keys 100 to 127 lie above the chord's keys, 40 to 67.
uint8_t Unheld(int i) { return static_cast<uint8_t>(100 + i % 28); }

// A file kept with the fuzz target's seeds.
Bytes Seed(const char* name) {
  // If the file cannot be opened, the iterators read nothing and the result is empty.
  std::ifstream file(std::string(PLAYER_SOURCE_DIR "/fuzz/corpus/midi_play_fuzz/") + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

Bytes MidiNoteFlood(int notes, int lowestKey, int keys, bool released) {
  // max(keys, 1) avoids a division by zero, and & 0x7F wraps keys: lowestKey 120 with 16 keys
  // gives 120-127, then 0-7.
  const auto key = [=](int i) { return static_cast<uint8_t>((lowestKey + i % std::max(keys, 1)) & 0x7F); };
  // Released: the note-offs follow a tick later, in the same order.
  return OneTrackOf({}, released ? 2 * notes : notes, [&](int i) {
    if (i < notes) return std::array<uint8_t, 4>{0x00, 0x90, key(i), 0x64};
    // Only the first note-off has delta 1, so all note-offs fall at tick 1, replaying the note-on
    // keys: with notes 3, lowestKey 60 and keys 2, 60, 61 and 60 sound at tick 0 and are released
    // at tick 1.
    return std::array<uint8_t, 4>{static_cast<uint8_t>(i == notes ? 1 : 0), 0x80, key(i - notes), 0x00};
  });
}

Bytes MidiSpreadNoteFlood() {
  constexpr int kNotes = 100000, kTicks = 1920;
  Bytes track;
  // At most eight bytes a note: a one-byte delta (0 or 1) plus three event bytes, for both its on
  // and its off.
  track.reserve(kNotes * 8 + 8);
  int struck = 0;
  uint32_t last = 0;
  std::vector<std::pair<int, int>> sounding;  // channel and key, released at the next tick
  // Runs to tick 1920 inclusive only to release the notes struck at tick 1919; nothing is struck
  // then.
  for (uint32_t tick = 0; tick <= kTicks; ++tick) {
    for (const auto& [channel, key] : sounding) {
      AppendMidiVarLen(track, tick - last);
      last = tick;
      track.insert(track.end(), {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0x00});
    }
    sounding.clear();
    // A cumulative target, so 52 or 53 notes fall on each tick: tick 0 gives 52, tick 1 gives 104,
    // and tick 1919 reaches 100000.
    const int until = static_cast<int>(static_cast<int64_t>(kNotes) * (tick + 1) / kTicks);
    for (; tick < kTicks && struck < until; ++struck) {
      const int channel = struck % 16, key = 36 + struck % 60;
      AppendMidiVarLen(track, tick - last);
      last = tick;
      track.insert(track.end(), {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 0x64});
      sounding.emplace_back(channel, key);
    }
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

Bytes MidiTempoFlood(int events) {
  // The head sets a tempo whose three bytes read 1; each event then comes one tick later, even i
  // striking key 0x3C and odd i releasing it.
  return OneTrackOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}, events, [](int i) {
    return std::array<uint8_t, 4>{0x01, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), 0x3C, 0x64};
  });
}

Bytes MidiControllerLoop(int controllers) {
  // Every change has delta 0 and values cycle 0 to 127, so the song ends at tick 0.
  return OneTrackOf({}, controllers, [](int i) { return std::array<uint8_t, 4>{0x00, 0xB0, 0x07, Low7(i)}; });
}

Bytes MidiTempoFloodVariant() { return Seed("tempo_flood_variant.mid"); }

Bytes MidiRestartsEveryBlock() { return Seed("restarts_every_block.mid"); }

Bytes MidiLoopsEvery5Ms() { return Seed("loops_every_5_ms.mid"); }

Bytes MidiFloodUnderChord(const MidiFloodKind& kind, int seconds) {
  // Zero or negative seconds still give a one-second song.
  const int ticks = 960 * std::max(seconds, 1);
  Bytes track;
  // The 1024 covers the chord, 15 x (3 + 10 x 4) = 645 bytes; system-exclusive events are longer
  // than four bytes, so the vector may still grow.
  track.reserve(static_cast<size_t>(ticks) * static_cast<size_t>(std::max(kind.perTick, 0)) * 4 + 1024);
  for (int channel = 0; channel < 16; ++channel) {
    if (channel == kDrums) continue;
    track.insert(track.end(), {0x00, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(channel * 8)});
    for (int note = 0; note < 10; ++note)
      track.insert(track.end(),
                   {0x00, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(40 + 3 * note), 0x5A});
  }
  int i = 0;
  int last = 0;  // the tick of the last event written
  // The chord sits at tick 0 and last starts at 0, so the first tick's first event has delta 1 and
  // the others at that tick have delta 0.
  for (int tick = 1; tick <= ticks; ++tick) {
    for (int n = 0; n < kind.perTick; ++n, ++i) {
      AppendMidiVarLen(track, static_cast<uint32_t>(tick - last));
      last = tick;
      const Bytes event = kind.event(i);
      if (!event.empty() && event[0] == 0xF0) {
        // A system-exclusive message: its length after the 0xF0.
        track.push_back(0xF0);
        // The length counts all bytes after 0xF0, the 0xF7 included: F0 7E 7F 09 01 F7 is written
        // F0 05 7E 7F 09 01 F7.
        AppendMidiVarLen(track, static_cast<uint32_t>(event.size() - 1));
        track.insert(track.end(), event.begin() + 1, event.end());
      } else {
        track.insert(track.end(), event.begin(), event.end());
      }
    }
  }
  // The song lasts its seconds, the chord alone too.
  AppendMidiVarLen(track, static_cast<uint32_t>(ticks - last));
  // When perTick is 0 or less, last stays 0 and the delta above spans the whole song.
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  return MidiFileOfTracks({track});
}

const std::vector<MidiFloodKind>& MidiFloodKinds() {
  // Keys 100 to 127: none of them held.
  static const std::vector<MidiFloodKind> kinds = {
      {"note-ons of keys the drum kit lacks", 200,
       [](int i) {
         // Note-ons on drum channel 9, which the chord leaves silent.
         return Bytes{0x99, static_cast<uint8_t>(100 + i % 28), 0x5A};
       }},
      {"note-offs of keys not held", 1000,
       [](int i) {
         return Bytes{Status(0x80, i), Unheld(i), 0x00};
       }},
      {"velocity-0 note-ons of keys not held", 200,
       [](int i) {
         return Bytes{Status(0x90, i), Unheld(i), 0x00};
       }},
      {"all notes off (123)", 1000,
       [](int i) {
         return Bytes{Status(0xB0, i), 123, 0x00};
       }},
      {"all sounds off (120)", 200,
       [](int i) {
         return Bytes{Status(0xB0, i), 120, 0x00};
       }},
      {"reset all controllers (121) on 16 channels", 150,
       [](int i) {
         return Bytes{static_cast<uint8_t>(0xB0 | (i % 16)), 121, 0x00};
       }},
      {"omni, mono and poly (124-127)", 200,
       [](int i) {
         // Each mode lasts fifteen events, one for each chord channel: i 0-14 sends 124, i 15-29
         // sends 125.
         return Bytes{Status(0xB0, i), static_cast<uint8_t>(124 + i / 15 % 4), 0x00};
       }},
      {"sustain pedal down and up", 200,
       [](int i) {
         // Down on all fifteen channels for fifteen events, then up for the next fifteen.
         return Bytes{Status(0xB0, i), 64, static_cast<uint8_t>(i / 15 % 2 ? 0 : 127)};
       }},
      {"program changes", 192,
       [](int i) {
         return Bytes{Status(0xC0, i), Low7(i)};
       }},
      {"program changes of a bank the SoundFont lacks", 192,
       [](int i) {
         // Both halves use i / 2, so pairs share a channel: i = 0 sends B0 00 55 (bank 0x55) and i
         // = 1 sends C0 00.
         return i % 2 ? Bytes{Status(0xC0, i / 2), Low7(i / 2)} : Bytes{Status(0xB0, i / 2), 0x00, 0x55};
       }},
      {"channel pressure", 100,
       [](int i) {
         return Bytes{Status(0xD0, i), Low7(i)};
       }},
      {"key pressure of held keys", 100,
       [](int i) {
         // The key steps through the chord's ten keys, each pressed on all fifteen channels before
         // the next.
         return Bytes{Status(0xA0, i), static_cast<uint8_t>(40 + 3 * (i / 15 % 10)), Low7(i)};
       }},
      {"pitch bends", 1000,
       [](int i) {
         // The bend value starts at 32 x 128 = 4096 and rises by one for each event: i = 128 gives
         // MSB 33, LSB 0, which is 4224.
         return Bytes{Status(0xE0, i), Low7(i), Low7(i / 128 + 32)};
       }},
      {"volume (7)", 1000,
       [](int i) {
         return Bytes{Status(0xB0, i), 7, Low7(i)};
       }},
      {"brightness (74)", 1000,
       [](int i) {
         return Bytes{Status(0xB0, i), 74, Low7(i)};
       }},
      {"bank selects (0)", 1000,
       [](int i) {
         return Bytes{Status(0xB0, i), 0, Low7(i)};
       }},
      {"pitch bend range data entries", 200,
       [](int i) {
         // i / 3 keeps each triple on one channel: controllers 101 and 100 select RPN 0, then data
         // entry sets 1 + i % 12; i = 2 sets 3.
         const uint8_t status = Status(0xB0, i / 3);
         switch (i % 3) {
           case 0: return Bytes{status, 101, 0};
           case 1: return Bytes{status, 100, 0};
           default: return Bytes{status, 6, static_cast<uint8_t>(1 + i % 12)};
         }
       }},
      {"sostenuto pedal down and up", 200,
       [](int i) {
         return Bytes{Status(0xB0, i), 66, static_cast<uint8_t>(i / 15 % 2 ? 0 : 127)};
       }},
      {"portamento, soft pedal, legato and hold 2 switches (65, 67-69)", 200,
       [](int i) {
         static constexpr uint8_t kSwitches[] = {65, 67, 68, 69};
         // The switch changes every fifteen events and the value every sixty, so the first sixty
         // events press all four switches on every channel and the next sixty release them.
         return Bytes{Status(0xB0, i), kSwitches[i / 15 % 4], static_cast<uint8_t>(i / 60 % 2 ? 0 : 127)};
       }},
      {"portamento time and control, breath (5, 84, 2)", 1000,
       [](int i) {
         static constexpr uint8_t kControllers[] = {5, 84, 2};
         return Bytes{Status(0xB0, i), kControllers[i / 15 % 3], Low7(i)};
       }},
      {"undefined controllers and the value LSBs", 1000,
       [](int i) {
         static constexpr uint8_t kControllers[] = {3, 9, 14, 20, 31, 33, 39, 63, 85, 90, 102, 119};
         return Bytes{Status(0xB0, i), kControllers[i / 15 % 12], Low7(i)};
       }},
      {"generator changes by NRPN", 200,
       [](int i) {
         const uint8_t status = Status(0xB0, i / 3);
         switch (i % 3) {
           case 0: return Bytes{status, 99, 120};
           case 1: return Bytes{status, 98, 8};  // the filter's cutoff
           default: return Bytes{status, 6, Low7(i)};
         }
       }},
      {"data increments and decrements of the pitch bend range", 200,
       [](int i) {
         // Groups of four on one channel: RPN 0, then two increments (96) when i % 8 is 2 or 3,
         // and two decrements (97) when it is 6 or 7.
         const uint8_t status = Status(0xB0, i / 4);
         switch (i % 4) {
           case 0: return Bytes{status, 101, 0};
           case 1: return Bytes{status, 100, 0};
           default: return Bytes{status, static_cast<uint8_t>(i % 8 < 4 ? 96 : 97), 0};
         }
       }},
      {"system-exclusive messages the synthesiser ignores", 300,
       [](int i) { return Bytes{0xF0, 0x7D, Low7(i), 0x01, 0x02, 0x03, 0xF7}; }},
      {"key tunings applied at once", 4,
       [](int i) {
         // A real-time single-note tuning change: key 40 + i % 30 is set to its own semitone
         // raised by Low7(i) / 128 of a semitone.
         return Bytes{0xF0,    0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, Low7(40 + i % 30), Low7(40 + i % 30),
                      Low7(i), 0x00, 0xF7};
       }},
      {"GM system on", 4, [](int) { return Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}; }},
      {"GS reset", 4, [](int) { return Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}; }},
      {"XG system on", 4, [](int) { return Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}; }},
  };
  return kinds;
}

}  // namespace soundtest
