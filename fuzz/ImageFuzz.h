#pragma once

// Runs one image decoder over fuzz input on a memory stream and touches the
// last byte of every row it reports, so a block smaller than its geometry is
// caught by the address checker.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/Streams.h"
#include "media/image/ImageLoader.h"

namespace fuzz {

// Inputs claiming a larger picture than this are skipped. A few bytes can
// claim the largest picture the decoders take, and decoding it costs what a
// real picture of that size costs (seconds under the sanitizers): a slow
// input, not a finding. The decoder tests open the largest sizes once.
constexpr int64_t kMaxClaimedPixels = int64_t{1024} * 1024;

// The pixels the input claims where its length does not bound them: a BMP
// with run-length data, or any frame header of an arithmetic-coded JPEG
// (which decodes on past the end of its data). The other decoders refuse
// data too short for what it claims, so their cost follows the input's
// length. 0 for any other bytes.
inline int64_t UnboundedClaimedPixels(const uint8_t* data, size_t size) {
  const auto le32 = [&](size_t at) {
    return static_cast<int32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                static_cast<uint32_t>(data[at + 3]) << 24);
  };
  if (size >= 34 && data[0] == 'B' && data[1] == 'M') {
    const int32_t compression = le32(30);
    if (compression != 1 && compression != 2) return 0;
    return std::abs(int64_t{le32(18)}) * std::abs(int64_t{le32(22)});
  }
  int64_t most = 0;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    for (size_t i = 2; i + 9 <= size; ++i) {
      const uint8_t marker = data[i + 1];
      const bool arithmeticFrame = marker >= 0xC9 && marker <= 0xCF && marker != 0xCC;
      if (data[i] != 0xFF || !arithmeticFrame) continue;
      const int64_t height = data[i + 5] << 8 | data[i + 6], width = data[i + 7] << 8 | data[i + 8];
      most = std::max(most, width * height);
    }
  }
  return most;
}

inline bool ClaimsTooLargeAPicture(const uint8_t* data, size_t size) {
  return UnboundedClaimedPixels(data, size) > kMaxClaimedPixels;
}

inline void TouchRows(const GraphImage& image) {
  if (image.pixels == nullptr || image.format.compressionKind != 0) return;
  volatile uint8_t sink = 0;
  const size_t rowBytes = static_cast<size_t>(image.width) * image.format.bytesPerPixel;
  for (int y = 0; y < image.height; ++y)
    sink = sink + image.pixels[static_cast<size_t>(y) * image.pitch + (rowBytes ? rowBytes - 1 : 0)];
  (void)sink;
}

inline int DecodeImage(ImageLoaderFunc decoder, const uint8_t* data, size_t size) {
  if (ClaimsTooLargeAPicture(data, size)) return 0;
  BufferStream* buffer = BufferStreamOpen(data, static_cast<int>(size));
  if (buffer == nullptr) return -1;
  MediaStream stream{gBufferStreamFunctions, buffer};
  GraphImage image{};
  const int result = decoder(&stream, &image);
  if (result == 0) {
    TouchRows(image);
    MirrorGraphImage(&image);
  }
  FreeGraphImage(&image);
  BufferStreamClose(buffer);
  return 0;
}

}  // namespace fuzz
