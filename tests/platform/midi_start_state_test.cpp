/*
 * Tests platform::MidiStateBefore, which reduces the events of a Standard MIDI File before a tick
 * to a list of MidiMessage standing for the state they leave on each channel, and
 * platform::HandOverMidiState, which is given such a list together with a FluidSynth synthesiser.
 * The first test compares the list with the expected messages for controllers, banks, programs,
 * RPN and NRPN data entry, resets, bends, pressures and system-exclusive messages. The second test
 * plays events straight into a synthesiser and reads back its generators, controllers and bend
 * range. It then resets the synthesiser, hands over the state computed for a song made of the same
 * events, and checks that both readings match, before and after the events from the start on. The
 * last test bounds how long the list can grow.
 */
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/midi/Midi.h"
#include "platform/midi/MidiStartState.h"
#include "support/MidiSongs.h"

namespace platform {
// Failures name the message.
void PrintTo(const MidiMessage& m, std::ostream* out) {
  *out << std::hex << int{m.status} << ' ' << int{m.data1} << ' ' << int{m.data2};
  // The std::hex set above stays on the stream, so the stored system-exclusive bytes also print in
  // hex; int{b} makes them print as numbers rather than characters.
  for (uint8_t b : m.sysex) *out << ' ' << int{b};
}
}  // namespace platform

namespace {

using platform::MidiMessage;
using soundtest::Bytes;
using soundtest::MidiTrack;

// The channel must be 0 to 15, since a larger one would spill into the status's upper nibble; for
// example, Cc(2, 101, 127) is B2 65 7F.
MidiMessage Cc(int channel, int controller, int value) {
  return {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value), {}};
}
MidiMessage Program(int channel, int program) {
  // A program change has one data byte, and data2 is 0 because messages are compared field by
  // field.
  return {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program), 0, {}};
}
MidiMessage Bend(int channel, int value) {
  // The 14-bit value is split into its low seven bits and its high seven bits. For example, 0x7F |
  // 0x50 << 7 gives data1 0x7F and data2 0x50, which are the bytes of the song's event E1 7F 50.
  return {
      static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7), {}};
}
// Only the body is held: the song's F0, length and F7 are not kept, as the General MIDI reset case
// shows (F0 05 7E 7F 09 01 F7 becomes 7E 7F 09 01).
MidiMessage Sysex(std::vector<uint8_t> bytes) { return {0xF0, 0, 0, std::move(bytes)}; }

// Data entry of an RPN: its selection, then the LSB and the MSB.
std::vector<MidiMessage> Rpn(int channel, int number, int msb, int lsb) {
  // The order of the four messages (both selection controllers, then 38, then 6) is the order in
  // which MidiStateBefore lists an entry, so expected lists built from this helper compare equal.
  return {Cc(channel, 101, 0), Cc(channel, 100, number), Cc(channel, 38, lsb), Cc(channel, 6, msb)};
}

// Concatenates the groups in the order given, so a whole expected state can be written as runs of
// helpers.
std::vector<MidiMessage> Join(std::initializer_list<std::vector<MidiMessage>> parts) {
  std::vector<MidiMessage> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<MidiMessage> StateBefore(const Bytes& file, int tick) {
  return platform::MidiStateBefore(file.data(), file.size(), tick);
}

// Each song's events before tick 100, and what stands for them.
TEST(MidiStartState, EachChannelGetsTheStateTheEventsBeforeTheStartLeave) {
  const struct {
    const char* name;
    Bytes file;
    std::vector<MidiMessage> state;
  } cases[] = {
      {"the last value of a controller; of one tick the later track's; nothing from the start on",
       soundtest::MidiFileOfTracks({MidiTrack().Cc(5, 0, 7, 10).Cc(50, 0, 7, 30).Cc(45, 0, 7, 99).Done(),
                                    MidiTrack().Cc(55, 0, 7, 20).Cc(0, 1, 11, 64).Done()}),
       {Cc(0, 7, 20), Cc(1, 11, 64)}},
      {"the program with the bank it was chosen from, then the bank as left",
       soundtest::MidiFileOfTracks(
           {MidiTrack().Cc(0, 8, 0, 8).Cc(0, 8, 32, 1).Program(0, 8, 4).Program(5, 8, 6).Cc(5, 8, 0, 0).Done()}),
       {Cc(8, 0, 8), Cc(8, 32, 1), Program(8, 6), Cc(8, 0, 0), Cc(8, 32, 1)}},
      {"a program without a bank takes the synthesiser's",
       soundtest::MidiFileOfTracks({MidiTrack().Program(0, 0, 40).Cc(1, 0, 0, 3).Done()}),
       {Program(0, 40), Cc(0, 0, 3)}},
      {"each data entry under its own selection, in the song's order; then the selection as left",
       soundtest::MidiFileOfTracks({MidiTrack()
                                        .Cc(0, 2, 101, 0)
                                        .Cc(0, 2, 100, 1)
                                        .Cc(0, 2, 38, 5)
                                        .Cc(0, 2, 6, 70)
                                        .Cc(1, 2, 100, 0)
                                        .Cc(0, 2, 6, 12)
                                        .Cc(1, 2, 6, 7)  // the bend range again: only its last value stays
                                        .Cc(1, 2, 101, 127)
                                        .Done()}),
       Join({Rpn(2, 1, 70, 5),
             Rpn(2, 0, 7, 5),
             {Cc(2, 101, 127), Cc(2, 100, 127), Cc(2, 38, 5), Cc(2, 6, 7), Cc(2, 99, 127), Cc(2, 98, 127),
              Cc(2, 101, 127), Cc(2, 100, 0)}})},
      {"a SoundFont generator of NRPN, its number a sum of LSBs; then the LSB as left, its sum cleared by the entry",
       soundtest::MidiFileOfTracks(
           {MidiTrack().Cc(0, 5, 99, 120).Cc(0, 5, 98, 3).Cc(0, 5, 98, 5).Cc(0, 5, 38, 0).Cc(0, 5, 6, 90).Done()}),
       {Cc(5, 99, 120), Cc(5, 98, 8), Cc(5, 38, 0), Cc(5, 6, 90), Cc(5, 101, 127), Cc(5, 100, 127), Cc(5, 38, 0),
        Cc(5, 6, 90), Cc(5, 101, 127), Cc(5, 100, 127), Cc(5, 99, 120), Cc(5, 98, 63), Cc(5, 98, 5), Cc(5, 6, 90)}},
      {"a reset of all controllers: handed over itself, with what it keeps and what came after",
       soundtest::MidiFileOfTracks({MidiTrack()
                                        .Cc(0, 3, 1, 50)
                                        .Cc(0, 3, 7, 40)
                                        .Event(0, {0xE3, 0x00, 0x10})
                                        .Cc(0, 3, 101, 0)
                                        .Cc(0, 3, 100, 0)
                                        .Cc(0, 3, 6, 12)
                                        .Cc(0, 3, 100, 1)
                                        .Cc(0, 3, 6, 80)
                                        .Cc(1, 3, 121, 0)
                                        .Cc(1, 3, 11, 90)
                                        .Done()}),
       Join({{Cc(3, 121, 0)},
             Rpn(3, 0, 12, 0),
             {Cc(3, 7, 40), Cc(3, 11, 90)},
             // no selection, as the reset left it
             {Cc(3, 101, 127), Cc(3, 100, 127), Cc(3, 38, 0), Cc(3, 6, 0), Cc(3, 99, 127), Cc(3, 98, 127),
              Cc(3, 101, 127), Cc(3, 100, 127)}})},
      {"a General MIDI reset: handed over first, with only what came after",
       soundtest::MidiFileOfTracks({MidiTrack()
                                        .Program(0, 0, 5)
                                        .Cc(0, 0, 7, 20)
                                        .Event(0, {0xE0, 0x00, 0x10})
                                        .Event(0, {0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7})
                                        .Event(1, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                        .Cc(1, 0, 10, 30)
                                        .Event(0, {0xF0, 0x03, 0x43, 0x10, 0xF7})
                                        .Done()}),
       {Sysex({0x7E, 0x7F, 0x09, 0x01}), Sysex({0x43, 0x10}), Cc(0, 10, 30)}},
      {"bends and pressures, the last of each",
       soundtest::MidiFileOfTracks({MidiTrack()
                                        .Event(0, {0xE1, 0x00, 0x20})
                                        .Event(1, {0xE1, 0x7F, 0x50})
                                        .Event(0, {0xD1, 33})
                                        .Event(0, {0xA1, 60, 44})
                                        .Done()}),
       {Bend(1, 0x7F | 0x50 << 7), {0xD1, 33, 0, {}}, {0xA1, 60, 44, {}}}},
      {"notes leave nothing", soundtest::MidiFile({{60, 0, 50}, {64, 20, 200}}), {Program(0, 0)}},
      // The synthesiser refuses them.
      {"nothing from data bytes past 127",
       soundtest::MidiFileOfTracks(
           {MidiTrack().Event(0, {0xB0, 7, 0x90}).Event(0, {0xA0, 0xFE, 5}).Event(0, {0xC0, 0x85}).Done()}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the first case, controller 7 on channel 0 is 30 in one track and 20 in the other, both at
    // tick 55; the later track's 20 wins, and the 99 at tick 100 is left out because it lies at
    // the start rather than before it.
    EXPECT_EQ(StateBefore(c.file, 100), c.state);
  }
}

// What data entry leaves on a channel and can be read back.
struct ChannelState {
  // One slot for each SoundFont generator the library defines, all zero until StateOf fills them.
  std::array<float, GEN_LAST> generators{};
  std::array<int, 128> controllers{};
  int bendRange = 0;
};

// Reads the whole channel as the synthesiser holds it; the return codes of the getters are not
// checked.
ChannelState StateOf(fluid_synth_t* synth, int channel) {
  ChannelState state;
  for (int g = 0; g < GEN_LAST; ++g) state.generators[static_cast<size_t>(g)] = fluid_synth_get_gen(synth, channel, g);
  for (int c = 0; c < 128; ++c) fluid_synth_get_cc(synth, channel, c, &state.controllers[static_cast<size_t>(c)]);
  fluid_synth_get_pitch_wheel_sens(synth, channel, &state.bendRange);
  return state;
}

// Empty when the two are alike, else what differs.
std::string Differences(const ChannelState& handed, const ChannelState& played) {
  // Each differing field is written as the handed value, then the played one. Tests compare the
  // result with "", so a failure prints exactly what differs.
  std::ostringstream out;
  // Floats are compared exactly, because both sides are read from the same synthesiser after the
  // same kind of messages.
  for (size_t g = 0; g < played.generators.size(); ++g)
    if (handed.generators[g] != played.generators[g])
      out << "generator " << g << ": " << handed.generators[g] << ", played " << played.generators[g] << "; ";
  for (size_t c = 0; c < played.controllers.size(); ++c)
    if (handed.controllers[c] != played.controllers[c])
      out << "controller " << c << ": " << handed.controllers[c] << ", played " << played.controllers[c] << "; ";
  if (handed.bendRange != played.bendRange)
    out << "bend range: " << handed.bendRange << ", played " << played.bendRange;
  return out.str();
}

// What the test plays before and after the start, or what the start hands
// over: never a note.
void Send(fluid_synth_t* synth, const std::vector<MidiMessage>& messages) {
  // Any note-on or note-off (upper nibble 8 or 9) fails the test, but the list is still passed on
  // whole.
  for (const MidiMessage& m : messages)
    if (m.status >> 4 == 0x8 || m.status >> 4 == 0x9) ADD_FAILURE() << "a note handed over";
  platform::HandOverMidiState(synth, messages);
}

// SongOf recognises this message by equality and writes it with its file framing.
const MidiMessage kGeneralMidiOn = Sysex({0x7E, 0x7F, 0x09, 0x01});

// The song: `before` at tick 0, `after` at the start tick.
Bytes SongOf(const std::vector<MidiMessage>& before, const std::vector<MidiMessage>& after, int start) {
  MidiTrack track;
  // Only the first message of `after` gets a nonzero delta, namely `start`, so `before` lies at
  // tick 0 and `after` at the start tick. If `after` is empty, nothing lies at the start.
  uint32_t delta = 0;
  for (const auto* part : {&before, &after}) {
    for (const MidiMessage& m : *part) {
      // MidiTrack writes events from fixed bytes: the cases hold no other
      // system-exclusive message.
      if (m == kGeneralMidiOn) track.Event(delta, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
      else track.Event(delta, {m.status, m.data1, m.data2});
      // Messages within one part share a tick.
      delta = 0;
    }
    // This is set after each part, but after `after` there is nothing left to use it.
    delta = static_cast<uint32_t>(start);
  }
  return soundtest::MidiFileOfTracks({track.Done()});
}

// The generators the SoundFont's NRPN and the tunings' RPNs set, the bend
// range and the selection later entries go to: the synthesiser that gets the
// handed-over messages holds them as the one that played the events, and the
// song's events from the start on do the same on both.
TEST(MidiStartState, DataEntryFindsWhatThePlayedEventsLeft) {
  // The custom deleters release the settings and the synthesiser even when an ASSERT returns
  // early.
  std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)> settings(new_fluid_settings(),
                                                                               &delete_fluid_settings);
  ASSERT_TRUE(settings);
  std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)> synth(new_fluid_synth(settings.get()),
                                                                      &delete_fluid_synth);
  ASSERT_TRUE(synth);
  // The final 1 asks FluidSynth to reset the presets on load; a failed load skips the test rather
  // than failing it.
  if (fluid_synth_sfload(synth.get(), platform::kGeneralMidiSoundFont, 1) == FLUID_FAILED)
    GTEST_SKIP() << "no General MIDI SoundFont";

  // All messages go to one channel, and only that channel is read back.
  constexpr int kChannel = 5;
  const auto cc = [](int controller, int value) { return Cc(kChannel, controller, value); };
  const struct {
    const char* name;
    std::vector<MidiMessage> before;
    std::vector<MidiMessage> after;
  } cases[] = {
      {"an entry to a generator clears its selection: the next goes to generator 0",
       {cc(99, 120), cc(98, 8), cc(6, 70), cc(6, 80)},
       {cc(6, 90), cc(98, 3), cc(6, 60)}},
      {"generators set in a row, each selected again",
       {cc(99, 120), cc(98, 8), cc(6, 70), cc(98, 9), cc(38, 20), cc(6, 75), cc(99, 120), cc(98, 8), cc(6, 72)},
       {cc(98, 2), cc(6, 66), cc(6, 67)}},
      {"data entry MSB then LSB: the LSB waits for the next entry",
       {cc(99, 120), cc(98, 8), cc(6, 70), cc(38, 100)},
       {cc(6, 70)}},
      {"the NRPN sum stands under the RPN bend range, the RPN selection under NRPN",
       {cc(99, 120), cc(98, 8), cc(101, 0), cc(100, 0), cc(6, 5), cc(98, 3), cc(6, 40), cc(98, 8)},
       {cc(100, 0), cc(6, 9), cc(98, 2), cc(6, 70)}},
      {"an RPN entry leaves the NRPN sum to add to",
       {cc(99, 120), cc(98, 8), cc(101, 0), cc(100, 0), cc(6, 5)},
       {cc(98, 3), cc(6, 40)}},
      {"a reset of all controllers clears generators and selections, not the bend range",
       {cc(101, 0), cc(100, 0), cc(6, 7), cc(99, 120), cc(98, 8), cc(6, 70), cc(121, 0), cc(99, 120), cc(98, 5),
        cc(6, 80), cc(38, 3)},
       {cc(6, 50), cc(98, 2), cc(6, 51)}},
      {"a reset of all controllers last: later entries find no selection",
       {cc(101, 0), cc(100, 0), cc(6, 7), cc(99, 120), cc(98, 8), cc(6, 70), cc(121, 0)},
       {cc(6, 12), cc(98, 3), cc(6, 20)}},
      {"LSBs of 100 and up add hundreds or nothing; an entry under them keeps the sum",
       {cc(99, 120), cc(98, 5), cc(98, 100), cc(6, 70), cc(98, 110)},
       {cc(6, 71), cc(98, 3), cc(6, 72), cc(6, 73)}},
      {"an LSB that adds nothing leaves the sum before it",
       {cc(99, 120), cc(98, 4), cc(98, 110)},
       {cc(98, 2), cc(6, 70)}},
      {"a sum past the last generator sets none and clears the selection",
       {cc(99, 120), cc(98, 60), cc(98, 10), cc(6, 70)},
       {cc(6, 71)}},
      {"the tunings by RPN and by NRPN set the same generators: the later stays",
       {cc(99, 120), cc(98, 52), cc(6, 80), cc(101, 0), cc(100, 1), cc(38, 9), cc(6, 70), cc(100, 2), cc(6, 60),
        cc(99, 120), cc(98, 51), cc(6, 66)},
       {cc(6, 50)}},
      {"a General MIDI reset clears them all",
       {cc(99, 120), cc(98, 8), cc(6, 70), cc(101, 0), cc(100, 0), cc(6, 7), kGeneralMidiOn, cc(98, 3), cc(6, 70)},
       {cc(6, 60), cc(100, 0), cc(6, 9)}},
      {"another NRPN's selection sums nothing",
       {cc(99, 120), cc(98, 8), cc(99, 7), cc(98, 3), cc(6, 70)},
       {cc(6, 71), cc(99, 120), cc(98, 2), cc(6, 72)}},
  };
  // `before` lies at tick 0 and `after` at this tick, so the state before it is exactly `before`.
  constexpr int kStart = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A system reset leaves every channel as a new synthesiser's, the
    // SoundFont loaded.
    fluid_synth_system_reset(synth.get());
    // First pass: the events are sent straight to the synthesiser, which is the reference.
    Send(synth.get(), c.before);
    const ChannelState played = StateOf(synth.get(), kChannel);
    Send(synth.get(), c.after);
    const ChannelState playedOn = StateOf(synth.get(), kChannel);

    // Second pass: from the same reset, only the computed state is handed over, and it must leave
    // the channel as the first pass did.
    fluid_synth_system_reset(synth.get());
    Send(synth.get(), StateBefore(SongOf(c.before, c.after, kStart), kStart));
    EXPECT_EQ(Differences(StateOf(synth.get(), kChannel), played), "");
    // Sending the later events on both passes checks hidden state as well, such as the current
    // selection, the NRPN sum and the pending LSB, which only show in what later entries change.
    Send(synth.get(), c.after);
    EXPECT_EQ(Differences(StateOf(synth.get(), kChannel), playedOn), "") << "after the start";
  }
}

// System-exclusive messages keep their order, the last of each text, at
// most 64; however many events come before the start, the state stays a few
// thousand messages.
TEST(MidiStartState, TheStateStaysSmallWhateverTheSongHolds) {
  MidiTrack sysex;
  // There are 100 distinct messages, then one repeating the message with byte 50, all at tick 0,
  // so the state before tick 1 takes them all.
  for (int i = 0; i < 100; ++i) sysex.Event(0, {0xF0, 0x03, 0x41, static_cast<uint8_t>(i), 0xF7});
  sysex.Event(0, {0xF0, 0x03, 0x41, 50, 0xF7});
  const std::vector<MidiMessage> kept = StateBefore(soundtest::MidiFileOfTracks({sysex.Done()}), 1);
  // The repeated message moves to the end, leaving 0–49, 51–99, 50: one hundred messages. Keeping
  // the last 64 drops values 0 to 35, so the list starts at 36.
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front(), Sysex({0x41, 36}));
  EXPECT_EQ(kept[kept.size() - 2], Sysex({0x41, 99}));
  EXPECT_EQ(kept.back(), Sysex({0x41, 50}));

  // Every kind of event on every channel, many times over.
  std::vector<Bytes> tracks;
  // There are sixteen channels with forty rounds each. A round sends every controller, one tick
  // apart and including 121, the reset of all controllers; then a program, a bend, 128 key
  // pressures and four NRPN entries.
  for (int channel = 0; channel < 16; ++channel) {
    MidiTrack track;
    for (int round = 0; round < 40; ++round) {
      for (int controller = 0; controller < 128; ++controller)
        track.Cc(1, channel, controller, (round + controller) % 128);
      track.Program(0, channel, round);
      track.Event(0, {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(round), 0x40});
      for (int key = 0; key < 128; ++key)
        track.Event(0, {static_cast<uint8_t>(0xA0 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(round)});
      // LSBs of 100 and up add hundreds or nothing to the NRPN sum, as
      // DataEntryFindsWhatThePlayedEventsLeft shows.
      for (int lsb : {100, 101, 102, 7}) track.Cc(0, channel, 98, lsb).Cc(0, channel, 6, round);
    }
    tracks.push_back(track.Done());
  }
  const Bytes dense = soundtest::MidiFileOfTracks(tracks);
  // Tick 1 << 30 lies past every event, so the whole song counts.
  const std::vector<MidiMessage> state = StateBefore(dense, 1 << 30);
  // Nearly 16 × 40 × 260 events come before the start, yet the state must stay under 400 messages
  // a channel.
  EXPECT_LT(state.size(), 16u * 400);
  EXPECT_GT(state.size(), 16u * 128);  // the key pressures after the last reset
}

}  // namespace
