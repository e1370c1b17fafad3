#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/midi/Midi.h"
#include "platform/modules/Modules.h"

namespace platform {

namespace {

// Lists by id: their songs.
std::map<int, int> gLists;
int gPlaying = -1;  // the list id now playing

void StopPlaying() {
  const auto found = gLists.find(gPlaying);
  if (found != gLists.end()) StopMidiSong(found->second);
  gPlaying = -1;
}

void DeleteList(int id) {
  const auto found = gLists.find(id);
  if (found == gLists.end()) return;
  if (gPlaying == id) StopPlaying();
  CloseMidiSong(found->second);
  gLists.erase(found);
}

int SetDevice(int, int) { return StartMidi() ? 0 : -1; }

int ReadList(const void* data, int size, int, int id) {
  if (!data || size <= 0) return -1;
  DeleteList(id);
  const int song = OpenMidiSong(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  if (song < 0) return -1;  // a damaged file plays nothing
  gLists[id] = song;
  return 0;
}

void DeleteListEntry(int id) { DeleteList(id); }

int Play(int, int id, int positionMs) {
  const auto found = gLists.find(id);
  if (found == gLists.end()) return -1;
  StopPlaying();
  if (!PlayMidiSongFrom(found->second, true, positionMs)) return -1;
  gPlaying = id;
  return 0;
}

void Stop() { StopPlaying(); }

// v / 25 percent points off the full volume, heard as a wave sound at that
// volume would be (amplitude the square root of volume / 255).
void MasterVolume(int v) {
  const double volume = 100.0 + v / 25;  // NOLINT(bugprone-integer-division): whole volume steps
  SetMidiVolume(volume <= 0 ? 0.0 : std::sqrt(std::min(volume, 255.0) / 100.0));
}

// t above 0 speeds up by 2t percent, t below 0 slows down by t / 2 percent.
void TempoDepth(int t) {
  const double percent = t >= 0 ? 100.0 + 2.0 * t : 100.0 + t / 2.0;
  SetMidiTempo(std::max(percent, 1.0) / 100.0);
}

void Free() {
  StopPlaying();
  for (auto& [id, song] : gLists) CloseMidiSong(song);
  gLists.clear();
  EndMidi();
}

template <typename F>
ModuleProc Proc(F f) {
  return reinterpret_cast<ModuleProc>(f);
}

}  // namespace

std::vector<ModuleEntry> MidiModuleEntries() {
  return {{"GGSSetDevice", Proc(&SetDevice)},
          {"GGSReadList", Proc(&ReadList)},
          {"GGSDeleteList", Proc(&DeleteListEntry)},
          {"GGSPlay", Proc(&Play)},
          {"GGSStop", Proc(&Stop)},
          {"GGSMasterVolume", Proc(&MasterVolume)},
          {"GGSTempoDepth", Proc(&TempoDepth)},
          {"GGSFree", Proc(&Free)}};
}

}  // namespace platform
