#include "platform/midi/MidiGuard.h"

#include <fluidsynth.h>

#include <algorithm>

#include "platform/audio/Audio.h"

namespace platform {

namespace {

// A song starts with the burst and earns the rate with every block of its
// own time, up to the burst again; past it the song is stopped. Floods
// that cost the synthesiser more than the rate are stopped within a
// fraction of a second, having cost it at most the burst beyond the rate;
// those under it cost less than a tenth of a core. The densest real songs
// use about half the rate: sixteen channels holding chords, bending at
// every tick, send one bend a channel a block (later values of a block
// supersede earlier ones before they are sent).
constexpr double kBudgetBurst = 20e6;
constexpr double kBudgetPerSecond = 80e6;
constexpr double kBudgetPerBlock = kBudgetPerSecond * kMidiBlockFrames / kMixRate;
// A song played faster asks more of the synthesiser in the same time, and
// earns as much faster, up to four times: a BGM's frequency runs to a few
// hundred percent, and no tempo buys more than that (the rate of 0.32 s of
// a core for each second of sound). Slower, it keeps the rate.
constexpr double kMaxTempoEarning = 4.0;

// The prices, in nanoseconds: the most one event took, measured at a
// steady state with the synthesiser holding 0 to 256 voices, with Debian's
// TimGM6mb (6 MB, a voice a note) and FluidR3_GM (148 MB, layered: one or
// two voices a note, up to six), on one core. "A voice" is one sounding,
// "on the channel" one of the event's channel; a search walks all 256
// voice slots.
//
//   event: what the synthesiser does            measured    price
//   any, read and held for its block            5-10        25
//   note-off, velocity-0 note-on: a search      700-1,900   1,000 + 4 a voice
//   key pressure: a lighter search              90-300      400 + 2 a voice
//   controller, bend, channel pressure: a       400-3,700   search + 100 a voice
//     search, each voice on the channel                       on the channel
//     modulated again
//   sustain, sostenuto: voices let go           250-950     search + 60 a voice on it
//   all sounds off (120)                        200-1,700   search + 1,000
//   all notes off (123)                         800-2,500   search + 1,500
//   omni, mono, poly (124-127)                  300-1,300     + 50 a voice on it
//   reset all controllers (121): every          2,100-      search + 1,500
//     modulator of every voice on the channel   16,700        + 750 a voice on it
//   program change: the presets searched,       500-1,900   500 + 16 a preset
//     twice for a bank the SoundFont lacks
//   note-on: the preset's zones searched        2,000-2,300 2,500
//     and each voice it started                 2,700-5,500   + 6,000 a voice started
//   note-on when every voice sounds: a voice    9,000-      + 6,000 more a voice
//     searched for and killed for each          13,200        started, 800 to count
//   GM system on, a looping song's reset        30,000-     40,000 + 60 a voice
//                                               50,000
//   other system-exclusive: parsed, ignored     5-350       500
//   the voices counted, at a block's first      600-800     800
//     event that needs them
constexpr double kReadUnits = 25;
constexpr double kSlotSearchUnits = 1000;
constexpr double kSlotSearchUnitsPerVoice = 4;
constexpr double kKeyPressureUnits = 400;
constexpr double kKeyPressureUnitsPerVoice = 2;
constexpr double kModulateUnitsPerVoice = 100;
constexpr double kPedalUnitsPerVoice = 60;
constexpr double kAllSoundsOffUnits = 1000;
constexpr double kAllNotesOffUnits = 1500;
constexpr double kNoteOffUnitsPerVoice = 50;
constexpr double kResetControllersUnits = 1500;
constexpr double kResetControllersUnitsPerVoice = 750;
constexpr double kProgramUnits = 500;
constexpr double kProgramUnitsPerPreset = 16;
constexpr double kNoteOnUnits = 2500;
constexpr double kVoiceStartUnits = 6000;
constexpr double kVoiceStealUnits = 6000;
constexpr double kVoiceListUnits = 800;
constexpr double kResetUnits = 40000;
constexpr double kResetUnitsPerVoice = 60;
constexpr double kSysexUnits = 500;

constexpr int kAllSoundsOff = 120;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;
constexpr int kOmniOff = 124;

constexpr int kMaxVoices = 1024;

const char* const kAsksMore = "its events ask more of the synthesiser than it can play";

}  // namespace

void MidiGuard::Start() {
  budget_ = kBudgetBurst;
  counted_ = false;
  overrun_ = nullptr;
}

void MidiGuard::StartBlock(double tempo) {
  counted_ = false;
  budget_ = std::min(budget_ + kBudgetPerBlock * std::clamp(tempo, 1.0, kMaxTempoEarning), kBudgetBurst);
}

bool MidiGuard::Read() { return !overrun_ && Spend(kReadUnits); }

void MidiGuard::CountVoices(fluid_synth_t* synth) {
  std::array<fluid_voice_t*, kMaxVoices> playing{};
  fluid_synth_get_voicelist(synth, playing.data(), static_cast<int>(playing.size()), -1);
  voices_.fill(0);
  allVoices_ = 0;
  counted_ = true;
  for (fluid_voice_t* voice : playing) {
    if (!voice) break;
    ++voices_[static_cast<size_t>(fluid_voice_get_channel(voice) & 15)];
    ++allVoices_;
  }
  Spend(kVoiceListUnits);
}

double MidiGuard::ScanUnits() const { return kSlotSearchUnits + kSlotSearchUnitsPerVoice * allVoices_; }

// The presets a program change searches; counted at the song's first.
double MidiGuard::PresetSearchUnits(fluid_synth_t* synth) {
  if (presets_ < 0) {
    presets_ = 0;
    for (int i = 0; fluid_sfont_t* font = fluid_synth_get_sfont(synth, static_cast<unsigned>(i)); ++i) {
      fluid_sfont_iteration_start(font);
      while (fluid_sfont_iteration_next(font)) ++presets_;
    }
  }
  return kProgramUnits + kProgramUnitsPerPreset * presets_;
}

// The voices the last note-on started: the rise in active voices, or, when
// every voice sounds (a note-on then kills one for each it starts, and the
// count stays), the voices of the newest note.
int MidiGuard::VoicesStarted(fluid_synth_t* synth) {
  const int active = fluid_synth_get_active_voice_count(synth);
  if (active < fluid_synth_get_polyphony(synth)) return std::max(active - activeBefore_, 0);
  std::array<fluid_voice_t*, kMaxVoices> playing{};
  fluid_synth_get_voicelist(synth, playing.data(), static_cast<int>(playing.size()), -1);
  unsigned newest = 0;
  int started = 0;
  for (fluid_voice_t* voice : playing) {
    if (!voice) break;
    const unsigned id = fluid_voice_get_id(voice);
    if (id > newest) {
      newest = id;
      started = 0;
    }
    if (id == newest) ++started;
  }
  Spend(kVoiceListUnits + kVoiceStealUnits * started);
  return started;
}

// A reset ends every voice: they are counted again after it.
bool MidiGuard::SpendReset(fluid_synth_t* synth) {
  if (!counted_) CountVoices(synth);
  const double units = kResetUnits + kResetUnitsPerVoice * allVoices_;
  counted_ = false;
  return Spend(units);
}

bool MidiGuard::Spend(double units) {
  budget_ -= units;
  if (budget_ < 0) overrun_ = kAsksMore;
  return overrun_ == nullptr;
}

void MidiGuard::Before(fluid_synth_t* synth, uint32_t word) {
  if ((word & 0xF0) == 0x90 && (word >> 16 & 0xFF) > 0) activeBefore_ = fluid_synth_get_active_voice_count(synth);
}

bool MidiGuard::Charge(fluid_synth_t* synth, uint32_t word, bool acted) {
  if (overrun_) return false;
  const uint32_t status = word & 0xFF;
  const uint32_t kind = status >> 4;
  const size_t channel = status & 15;
  const int data1 = static_cast<int>(word >> 8 & 0xFF);
  if (status == 0xF0) {
    if (!acted) return Spend(kSysexUnits);
    // A system reset, or something lesser (a tuning): priced as the reset.
    return SpendReset(synth);
  }
  if (kind < 0x8 || kind > 0xE) return true;
  if (!counted_) CountVoices(synth);
  const double search = ScanUnits();
  const int onChannel = voices_[channel];
  switch (kind) {
    case 0x9:
      if ((word >> 16 & 0xFF) > 0) {
        const int started = VoicesStarted(synth);
        voices_[channel] += started;
        allVoices_ += started;
        return Spend(kNoteOnUnits + kVoiceStartUnits * started);
      }
      return Spend(search);
    case 0x8: return Spend(search);
    case 0xA: return Spend(kKeyPressureUnits + kKeyPressureUnitsPerVoice * allVoices_);
    case 0xC: return Spend(PresetSearchUnits(synth));
    case 0xD:
    case 0xE: return Spend(search + kModulateUnitsPerVoice * onChannel);
    default: break;
  }
  switch (data1) {
    case kMidiSustain:
    case kMidiSostenuto: return Spend(search + kPedalUnitsPerVoice * onChannel);
    case kAllSoundsOff: counted_ = false; return Spend(search + kAllSoundsOffUnits);
    case kResetControllers: return Spend(search + kResetControllersUnits + kResetControllersUnitsPerVoice * onChannel);
    case kAllNotesOff: return Spend(search + kAllNotesOffUnits + kNoteOffUnitsPerVoice * onChannel);
    default:
      if (data1 >= kOmniOff) return Spend(search + kAllNotesOffUnits + kNoteOffUnitsPerVoice * onChannel);
      return Spend(search + kModulateUnitsPerVoice * onChannel);
  }
}

bool MidiGuard::ChargeEnd(fluid_synth_t* synth) {
  if (overrun_) return false;
  if (!counted_) CountVoices(synth);
  return Spend(2 * (16 * ScanUnits() + kPedalUnitsPerVoice * allVoices_));
}

bool MidiGuard::ChargeRestart(fluid_synth_t* synth) {
  if (overrun_) return false;
  return SpendReset(synth);
}

}  // namespace platform
