// Feeds arbitrary bytes to the reader of the replay-log block (after the
// first byte, which picks the save version), then plays the log it took
// back frame by frame to its end. The same bytes go to the reader of
// Game --replay files, which may take only a log that the block reader
// takes whole, with nothing after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "gamedata/RandomSeedLog.h"
#include "gamedata/SaveBuffer.h"
#include "gamedata/SaveManager.h"
#include "shell/NoticeBox.h"
#include "shell/Replay.h"
#include "shell/Startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetBackend(platform::Backend::Headless);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fileTaken = LoadReplayLog(std::vector<uint8_t>(data + 1, data + size));
  uint8_t first = 0;
  if (!fuzz::BeginSaveBlockRead(data, size, first)) return 0;
  RandomSeedLog log;
  const bool blockTaken = log.LoadRandomSeedLog();
  if (fileTaken && (!blockTaken || SaveBytesLeft(gSaveBuffer) != 0 || gRandomSeedLog.codes != log.codes ||
                    gRandomSeedLog.values != log.values))
    std::abort();
  if (!blockTaken) return 0;
  gReplayPlaying = 1;
  gReplayFinished = 0;
  uint8_t keys[8];
  // Every entry lasts at most 249 frames.
  for (size_t frame = 0; !gReplayFinished && frame <= log.codes.size() * 250; ++frame) {
    PlayReplayFrame(log, keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7]);
  }
  gReplayPlaying = 0;
  ClearRecordedNotices();
  return 0;
}
