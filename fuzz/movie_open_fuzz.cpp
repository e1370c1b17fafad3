// Bytes opened as an Ogg Theora movie: page scan, headers, the decode
// thread, a few frames fetched across a wrap, and the close.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FuzzSupport.h"
#include "media/image/MovieSystem.h"
#include "media/image/TheoraDecoder.h"

namespace {

// Movies with larger frames are skipped: every frame costs what its size
// costs, a few hundred bytes can claim the largest frame the decoder takes
// (seconds a frame under the sanitizers), and that is a slow input, not a
// finding. The decoder tests open the largest size once.
constexpr int64_t kMaxFramePixels = int64_t{512} * 512;

// The largest frame any Theora identification header in the bytes claims.
// The decoder reads that header whole from its stream's first page, so it
// lies in the bytes as it is read.
int64_t ClaimedFramePixels(const uint8_t* data, size_t size) {
  static constexpr uint8_t kSignature[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  int64_t most = 0;
  for (size_t i = 0; i + 14 <= size; ++i) {
    if (std::memcmp(data + i, kSignature, sizeof kSignature) != 0) continue;
    // After the version: the frame's width and height in 16-pixel blocks.
    const int64_t blocksWide = data[i + 10] << 8 | data[i + 11], blocksHigh = data[i + 12] << 8 | data[i + 13];
    if (blocksWide * blocksHigh * 256 > most) most = blocksWide * blocksHigh * 256;
  }
  return most;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolderWithArchives();
  BuildYuvTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ClaimedFramePixels(data, size) > kMaxFramePixels) return 0;
  if (FILE* out = std::fopen("movie.ogv", "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  const FileHandle file = FileLayerOpen("movie.ogv", 0, 0, 0);
  if (file == 0) return 0;
  if (TheoraDecoder* decoder = OpenTheoraDecoder(&gFileLayer, file, 10)) {
    for (int step : {1, 3, 7}) {
      AdvanceTheoraFrames(decoder, step);
      FetchTheoraFrame(decoder, 1, 1);
    }
    CloseTheoraDecoder(decoder);
  }
  FileLayerClose(file);
  return 0;
}
