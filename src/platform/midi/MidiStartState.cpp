#include "platform/midi/MidiStartState.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "platform/midi/MidiFile.h"

namespace platform {

namespace {

constexpr int kChannels = 16;
constexpr size_t kMostSysex = 64;

enum Controller : uint8_t {
  kBankMsb = 0,
  kDataEntryMsb = 6,
  kBankLsb = 32,
  kDataEntryLsb = 38,
  kNrpnLsb = 98,
  kNrpnMsb = 99,
  kRpnLsb = 100,
  kRpnMsb = 101,
  kAllSoundOff = 120,
  kResetAllControllers = 121,
  kAllNotesOff = 123,
  kOmniOff = 124,
  kPolyOn = 127,
};

// Data entry and the selection it goes to.
constexpr std::array<int, 6> kSelection = {kDataEntryMsb, kDataEntryLsb, kNrpnLsb, kNrpnMsb, kRpnLsb, kRpnMsb};

// The NRPN parameter number whose data entry sets a SoundFont generator.
constexpr int kSoundFontNrpn = 120;
// The generators the synthesiser numbers: a selection past them sets none.
constexpr int kGenerators = GEN_LAST;
// The RPNs of fine and coarse tuning, which set generators too.
constexpr int kFineTuningRpn = 1;
constexpr int kCoarseTuningRpn = 2;
// The synthesiser's device id: a General MIDI reset addressed to it or to
// every device resets it.
constexpr uint8_t kDeviceId = 0;

// Controllers whose effect depends on the order of the events around them:
// bank select (taken by the next program change), data entry and the
// selection it goes to, and the channel mode messages.
bool IsOrdered(int controller) {
  return controller == kBankMsb || controller == kBankLsb || controller == kDataEntryMsb ||
         controller == kDataEntryLsb || (controller >= kNrpnLsb && controller <= kRpnMsb) || controller >= kAllSoundOff;
}

// Controllers a reset of all controllers leaves as they are.
bool KeptByControllerReset(int controller) {
  switch (controller) {
    case 0:
    case 7:
    case 8:
    case 10:
    case 32:
    case 39:
    case 40:
    case 42: return true;
    default: return (controller >= 70 && controller <= 79) || (controller >= 91 && controller <= 95);
  }
}

// Where an event stands: its tick, then the order the player hands the
// events of one tick over (track by track, each in file order).
struct Stamp {
  int64_t tick = -1;
  uint32_t order = 0;
  bool operator<(const Stamp& other) const { return std::tie(tick, order) < std::tie(other.tick, other.order); }
};

struct Slot {
  Stamp at;
  int value = -1;  // never set
  void Set(Stamp when, int v) {
    if (at < when) {
      at = when;
      value = v;
    }
  }
};

struct OrderedEvent {
  Stamp at;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  const uint8_t* sysex;
  size_t sysexLength;
};

// What the generator selection of NRPN 120 gains from an LSB: a number
// below 100 adds itself, 100, 101 and 102 add 100, 1000 and 10000, the rest
// nothing.
int SelectionStep(int lsb) {
  if (lsb < 100) return lsb;
  if (lsb <= 102) return lsb == 100 ? 100 : lsb == 101 ? 1000 : 10000;
  return 0;
}

// A value set by data entry.
struct Entry {
  int data = -1;       // 14 bits: the entry's MSB and the LSB it found; -1 never set
  uint32_t made = 0;   // order of setting: handed over in the song's order
  bool byRpn = false;  // a tuning generator set by its RPN rather than by NRPN
};

struct Channel {
  // Order-dependent controllers, as a fresh synthesiser holds them.
  std::array<int, 128> cc{};
  std::array<bool, 128> ccSet{};
  int program = -1;
  int bankMsbAtProgram = -1;  // -1: what the synthesiser holds
  int bankLsbAtProgram = -1;
  bool nrpnActive = false;
  // The generator selection: the LSBs' steps since the MSB or the last entry
  // to a generator, kGenerators standing for every larger sum.
  int nrpnSelect = 0;
  std::array<Entry, kGenerators> generators;
  // By RPN number: bend range, tuning program and bank (the others set
  // generators or nothing).
  std::array<Entry, 5> rpns;
  int modeController = -1;
  int modeValue = 0;
  bool controllerReset = false;
  Stamp controllerResetAt;
  Stamp fullResetAt;

  Channel() { ClearSelection(); }
  void ClearSelection() {
    cc[kDataEntryMsb] = cc[kDataEntryLsb] = 0;
    for (int c = kNrpnLsb; c <= kRpnMsb; ++c) cc[c] = 127;
    for (int c : kSelection) ccSet[static_cast<size_t>(c)] = false;
    nrpnActive = false;
    nrpnSelect = 0;
  }
  void DataEntry(int value, uint32_t made) {
    const int data = value << 7 | cc[kDataEntryLsb];
    if (nrpnActive) {
      if (cc[kNrpnMsb] == kSoundFontNrpn && cc[kNrpnLsb] < 100) {
        if (nrpnSelect < kGenerators) generators[static_cast<size_t>(nrpnSelect)] = {data, made, false};
        // The synthesiser starts the sum again after each such entry, to a
        // generator or not: the LSB stays, a next entry goes to generator 0.
        nrpnSelect = 0;
      }
    } else if (cc[kRpnMsb] == 0) {
      switch (cc[kRpnLsb]) {
        case kFineTuningRpn: generators[GEN_FINETUNE] = {data, made, true}; break;
        case kCoarseTuningRpn: generators[GEN_COARSETUNE] = {data, made, true}; break;
        case 0:
        case 3:
        case 4: rpns[static_cast<size_t>(cc[kRpnLsb])] = {data, made, true}; break;
        default: break;
      }
    }
  }
  void ResetControllers(Stamp at) {
    controllerReset = true;
    controllerResetAt = at;
    ClearSelection();
    // It clears the generators, not the bend range nor the tuning bank and
    // program.
    generators = {};
  }
  void ResetAll(Stamp at) {
    *this = Channel();
    fullResetAt = at;
  }
  void Controller(int controller, int value, Stamp at) {
    cc[controller] = value;
    ccSet[controller] = true;
    switch (controller) {
      case kDataEntryMsb: DataEntry(value, at.order); break;
      case kNrpnLsb:
        if (cc[kNrpnMsb] == kSoundFontNrpn) nrpnSelect = std::min(nrpnSelect + SelectionStep(value), kGenerators);
        nrpnActive = true;
        break;
      case kNrpnMsb:
        cc[kNrpnLsb] = 0;
        ccSet[kNrpnLsb] = true;
        nrpnSelect = 0;
        nrpnActive = true;
        break;
      case kRpnLsb:
      case kRpnMsb: nrpnActive = false; break;
      case kResetAllControllers: ResetControllers(at); break;
      case kOmniOff:
      case kOmniOff + 1:
      case kOmniOff + 2:
      case kPolyOn:
        modeController = controller;
        modeValue = value;
        break;
      default: break;
    }
  }
};

bool IsGeneralMidiReset(const uint8_t* bytes, size_t length) {
  return length >= 4 && bytes[0] == 0x7E && (bytes[1] == 0x7F || bytes[1] == kDeviceId) && bytes[2] == 0x09 &&
         (bytes[3] == 0x01 || bytes[3] == 0x03);
}

class Emitter {
 public:
  explicit Emitter(std::vector<MidiMessage>& out) : out_(out) {}
  void Message(int status, int data1, int data2 = 0) {
    out_.push_back({static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2), {}});
  }
  void Cc(int channel, int controller, int value) { Message(0xB0 | channel, controller, value); }

 private:
  std::vector<MidiMessage>& out_;
};

}  // namespace

std::vector<MidiMessage> MidiStateBefore(const uint8_t* data, size_t size, int tick) {
  std::array<Channel, kChannels> channels;
  std::array<std::array<Slot, 128>, kChannels> controllers;
  std::array<std::array<Slot, 128>, kChannels> keyPressures;
  std::array<Slot, kChannels> bends;
  std::array<Slot, kChannels> pressures;
  std::vector<OrderedEvent> ordered;
  uint32_t order = 0;
  // Values that only the last event sets go to their slot; the rest is put
  // in time order.
  ReadMidiFile(data, size, [&](const MidiFileEvent& event) {
    if (event.tick >= tick) return;
    const Stamp at{event.tick, ++order};
    if (event.status == 0xF0) {
      size_t length = event.length;
      if (length > 0 && event.body[length - 1] == 0xF7) --length;
      ordered.push_back({at, 0xF0, 0, 0, event.body, length});
      return;
    }
    if (event.status < 0x80 || event.status >= 0xF0) return;
    const int channel = event.status & 0x0F;
    const uint8_t first = event.body[0];
    const uint8_t second = event.length > 1 ? event.body[1] : 0;
    // The synthesiser refuses a data byte of 128 or more.
    if ((first | second) & 0x80) return;
    switch (event.status >> 4) {
      case 0xA: keyPressures[channel][first].Set(at, second); break;
      case 0xB:
        if (IsOrdered(first)) ordered.push_back({at, event.status, first, second, nullptr, 0});
        else controllers[channel][first].Set(at, second);
        break;
      case 0xC: ordered.push_back({at, event.status, first, 0, nullptr, 0}); break;
      case 0xD: pressures[channel].Set(at, first); break;
      case 0xE: bends[channel].Set(at, first | second << 7); break;
      default: break;  // notes: only those from the start tick on sound
    }
  });
  std::sort(ordered.begin(), ordered.end(), [](const OrderedEvent& a, const OrderedEvent& b) { return a.at < b.at; });

  std::vector<uint8_t> generalMidiReset;
  std::vector<std::vector<uint8_t>> sysex;
  for (const OrderedEvent& event : ordered) {
    if (event.status == 0xF0) {
      std::vector<uint8_t> bytes(event.sysex, event.sysex + event.sysexLength);
      if (IsGeneralMidiReset(event.sysex, event.sysexLength)) {
        for (Channel& channel : channels) channel.ResetAll(event.at);
        generalMidiReset = std::move(bytes);
        sysex.clear();
        continue;
      }
      std::erase(sysex, bytes);
      if (sysex.size() == kMostSysex) sysex.erase(sysex.begin());
      sysex.push_back(std::move(bytes));
      continue;
    }
    Channel& channel = channels[event.status & 0x0F];
    if (event.status >> 4 == 0xC) {
      channel.program = event.data1;
      channel.bankMsbAtProgram = channel.ccSet[kBankMsb] ? channel.cc[kBankMsb] : -1;
      channel.bankLsbAtProgram = channel.ccSet[kBankLsb] ? channel.cc[kBankLsb] : -1;
    } else {
      channel.Controller(event.data1, event.data2, event.at);
    }
  }

  std::vector<MidiMessage> out;
  Emitter emit(out);
  if (!generalMidiReset.empty()) out.push_back({0xF0, 0, 0, generalMidiReset});
  for (std::vector<uint8_t>& bytes : sysex) out.push_back({0xF0, 0, 0, std::move(bytes)});
  for (int c = 0; c < kChannels; ++c) {
    const Channel& channel = channels[static_cast<size_t>(c)];
    // A slot's value counts when no reset came after it.
    const auto survives = [&](const Slot& slot, bool keptByControllerReset) {
      return slot.value >= 0 && channel.fullResetAt < slot.at &&
             (keptByControllerReset || channel.controllerResetAt < slot.at);
    };
    if (channel.controllerReset) emit.Cc(c, kResetAllControllers, 0);
    if (channel.program >= 0) {
      if (channel.bankMsbAtProgram >= 0) emit.Cc(c, kBankMsb, channel.bankMsbAtProgram);
      if (channel.bankLsbAtProgram >= 0) emit.Cc(c, kBankLsb, channel.bankLsbAtProgram);
      emit.Message(0xC0 | c, channel.program);
    }
    // Each value set by data entry, in the song's order, under its own
    // selection. An entry to a generator leaves the sum of NRPN 120 at 0, so
    // its MSB is sent once.
    struct Replay {
      uint32_t made;
      bool rpn;
      int number;
      int data;
    };
    std::vector<Replay> replays;
    for (int g = 0; g < kGenerators; ++g) {
      const Entry& e = channel.generators[static_cast<size_t>(g)];
      if (e.data < 0) continue;
      if (e.byRpn) replays.push_back({e.made, true, g == GEN_FINETUNE ? kFineTuningRpn : kCoarseTuningRpn, e.data});
      else replays.push_back({e.made, false, g, e.data});
    }
    for (int number = 0; number < static_cast<int>(channel.rpns.size()); ++number) {
      const Entry& e = channel.rpns[static_cast<size_t>(number)];
      if (e.data >= 0) replays.push_back({e.made, true, number, e.data});
    }
    std::sort(replays.begin(), replays.end(), [](const Replay& a, const Replay& b) { return a.made < b.made; });
    bool soundFontSelected = false;
    for (const Replay& r : replays) {
      if (r.rpn) {
        emit.Cc(c, kRpnMsb, 0);
        emit.Cc(c, kRpnLsb, r.number);
      } else {
        if (!std::exchange(soundFontSelected, true)) emit.Cc(c, kNrpnMsb, kSoundFontNrpn);
        emit.Cc(c, kNrpnLsb, r.number);
      }
      emit.Cc(c, kDataEntryLsb, r.data & 0x7F);
      emit.Cc(c, kDataEntryMsb, r.data >> 7);
    }
    for (int controller = 0; controller < 128; ++controller) {
      if (IsOrdered(controller)) continue;
      const Slot& slot = controllers[static_cast<size_t>(c)][static_cast<size_t>(controller)];
      if (survives(slot, KeptByControllerReset(controller))) emit.Cc(c, controller, slot.value);
    }
    for (int controller : {kBankMsb, kBankLsb})
      if (channel.ccSet[controller]) emit.Cc(c, controller, channel.cc[controller]);
    // The data entry values and the selection as the song left them, as far
    // as later events see them: the entries go in under no selection, where
    // they change nothing.
    const bool selection = !replays.empty() || std::any_of(kSelection.begin(), kSelection.end(), [&](int controller) {
      return channel.ccSet[static_cast<size_t>(controller)];
    });
    const auto nrpnSelection = [&] {
      emit.Cc(c, kNrpnMsb, channel.cc[kNrpnMsb]);
      const int lsb = channel.cc[kNrpnLsb];
      if (channel.cc[kNrpnMsb] != kSoundFontNrpn) {
        emit.Cc(c, kNrpnLsb, lsb);  // no sum
      } else if (channel.nrpnSelect == 0 && lsb > 0 && lsb < 100) {
        // A sum below the LSB's own: an entry started it again after the LSB
        // came. So do the same: the LSB on a sum past the generators, then an
        // entry that sets none.
        emit.Cc(c, kNrpnLsb, kGenerators);
        emit.Cc(c, kNrpnLsb, lsb);
        emit.Cc(c, kDataEntryMsb, channel.cc[kDataEntryMsb]);
      } else {
        // The sum so far, then the LSB's step.
        const int before =
            channel.nrpnSelect >= kGenerators ? kGenerators : std::max(channel.nrpnSelect - SelectionStep(lsb), 0);
        if (before > 0) emit.Cc(c, kNrpnLsb, before);
        emit.Cc(c, kNrpnLsb, lsb);
      }
    };
    if (selection) {
      emit.Cc(c, kRpnMsb, 127);
      emit.Cc(c, kRpnLsb, 127);
      emit.Cc(c, kDataEntryLsb, channel.cc[kDataEntryLsb]);
      emit.Cc(c, kDataEntryMsb, channel.cc[kDataEntryMsb]);
      // The RPN selection stands under NRPN, the NRPN sum under RPN: the one
      // in use goes last.
      if (channel.nrpnActive) {
        emit.Cc(c, kRpnMsb, channel.cc[kRpnMsb]);
        emit.Cc(c, kRpnLsb, channel.cc[kRpnLsb]);
        nrpnSelection();
      } else {
        nrpnSelection();
        emit.Cc(c, kRpnMsb, channel.cc[kRpnMsb]);
        emit.Cc(c, kRpnLsb, channel.cc[kRpnLsb]);
      }
    }
    if (survives(bends[static_cast<size_t>(c)], false)) {
      const int bend = bends[static_cast<size_t>(c)].value;
      emit.Message(0xE0 | c, bend & 0x7F, bend >> 7);
    }
    if (survives(pressures[static_cast<size_t>(c)], false))
      emit.Message(0xD0 | c, pressures[static_cast<size_t>(c)].value);
    for (int key = 0; key < 128; ++key) {
      const Slot& slot = keyPressures[static_cast<size_t>(c)][static_cast<size_t>(key)];
      if (survives(slot, false)) emit.Message(0xA0 | c, key, slot.value);
    }
    if (channel.modeController >= 0) emit.Cc(c, channel.modeController, channel.modeValue);
  }
  return out;
}

void HandOverMidiState(fluid_synth_t* synth, const std::vector<MidiMessage>& messages) {
  for (const MidiMessage& m : messages) {
    const int channel = m.status & 0x0F;
    switch (m.status >> 4) {
      case 0xA: fluid_synth_key_pressure(synth, channel, m.data1, m.data2); break;
      case 0xB: fluid_synth_cc(synth, channel, m.data1, m.data2); break;
      case 0xC: fluid_synth_program_change(synth, channel, m.data1); break;
      case 0xD: fluid_synth_channel_pressure(synth, channel, m.data1); break;
      case 0xE: fluid_synth_pitch_bend(synth, channel, m.data1 | m.data2 << 7); break;
      case 0xF:
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(m.sysex.data()), static_cast<int>(m.sysex.size()),
                          nullptr, nullptr, nullptr, 0);
        break;
      default: break;
    }
  }
}

}  // namespace platform
