// A 640 x 480 PNG and JPEG (the JPEG from the test fixtures' encoder),
// decoded from memory through the image loader chain (ReadImageWithAlphaFile)
// beside libpng's simplified read and libjpeg's plain scanline read of the
// same bytes; and 4000 x 3000 BMPs at each plain bit count.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/image/ImageLoader.h"
#include "support/ImageFileWriters.h"

namespace {

// PictureRgb builds one textured gradient picture, and PngFile and JpegFile encode it once each
// into function-level statics, so every benchmark decodes identical bytes and no encoding happens
// inside a timed loop. DecodeThroughLoader times only the loader call on a given file. The library
// reference benchmarks decode into a buffer allocated before their loop. BmpPicture patches a 1 x
// 1 fixture's header into a large file, built before timing starts.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Gradients with some texture, as a game's picture might be.
std::vector<uint8_t> PictureRgb() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The generator advances once per pixel; only its high bits feed the channels below.
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      // Red rises across the row with 0–7 of noise, e.g. x = 320 gives 320 * 255 / 640 = 127
      // before noise.
      p[0] = static_cast<uint8_t>(x * 255 / kWidth + ((noise >> 16) & 7));
      p[1] = static_cast<uint8_t>(y * 255 / kHeight + ((noise >> 20) & 7));
      // Blue is a checkerboard of 40-pixel squares, 120 on alternate squares, plus 0–15 of noise.
      p[2] = static_cast<uint8_t>(((x / 40 + y / 40) & 1) * 120 + ((noise >> 24) & 15));
    }
  return rgb;
}

const std::string& PngFile() {
  static const std::string file = [] {
    const std::vector<uint8_t> rgb = PictureRgb();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer this call only stores the needed byte count in size; the second call
    // writes into a string of that length.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    // The second call leaves the written length in size.
    out.resize(size);
    return out;
  }();
  return file;
}

const std::string& JpegFile() {
  static const std::string file = fixtures::JpegFile(kWidth, kHeight, 3, PictureRgb(), 90);
  return file;
}

void DecodeThroughLoader(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    GraphImage image{}, alpha{};
    const int result = ReadImageWithAlphaFile(nullptr, file.data(), static_cast<int>(file.size()), 1, nullptr, 0, 1,
                                              &image, &alpha, 0);
    // A negative result means the loader decoded nothing.
    if (result < 0) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(image.pixels);
    FreeGraphImage(&image);
  }
}

void BM_PngThroughLoader(benchmark::State& state) { DecodeThroughLoader(state, PngFile()); }

void BM_PngSimplifiedRead(benchmark::State& state) {
  const std::string& file = PngFile();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // The format is set after begin_read so finish_read converts to BGR, three bytes a pixel,
    // matching out's size.
    image.format = PNG_FORMAT_BGR;
    if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_JpegThroughLoader(benchmark::State& state) { DecodeThroughLoader(state, JpegFile()); }

void BM_JpegScanlineRead(benchmark::State& state) {
  const std::string& file = JpegFile();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    fixtures::DecodeJpegRowsWithLibrary(file, [&out](int y, const uint8_t* row, size_t bytes) {
      // Each decoded row lands at offset y * 640 * 3.
      std::memcpy(&out[static_cast<size_t>(y) * kWidth * 3], row, bytes);
    });
    benchmark::DoNotOptimize(out.data());
  }
}

// A 4000 x 3000 BMP of the given bit count, its rows filled with a pattern.
std::string BmpPicture(int bitCount) {
  constexpr int kBmpWidth = 4000, kBmpHeight = 3000;
  fixtures::BmpOptions options;
  options.bitCount = bitCount;
  if (bitCount <= 8) {
    // An 8-bit picture gets 256 entries, entry i being i * 0x010203, e.g. 2 gives 0x020406.
    for (int i = 0; i < (1 << bitCount); ++i) options.palette.push_back(static_cast<uint32_t>(i) * 0x010203u);
  }
  std::string file = fixtures::BmpFile(options, 1, 1, {0});
  // Bytes 10–11 hold the little-endian offset of the pixel data, so the file is cut back to its
  // headers and palette.
  const auto offset = static_cast<uint8_t>(file[10]) | static_cast<uint8_t>(file[11]) << 8;
  file.resize(static_cast<size_t>(offset));
  // The header's width and height fields, at bytes 18 and 22, are overwritten with the large size.
  file.replace(18, 4, fixtures::Le32(kBmpWidth));
  file.replace(22, 4, fixtures::Le32(kBmpHeight));
  // Rows are padded to four bytes: 24 bits give (96000 + 31) / 32 * 4 = 12000 bytes; 1 bit gives
  // 500.
  const size_t rowSize = (static_cast<size_t>(bitCount) * kBmpWidth + 31) / 32 * 4;
  uint32_t noise = 12345;
  for (size_t i = 0; i < rowSize * kBmpHeight; ++i) {
    noise = noise * 1103515245u + 12345u;
    file += static_cast<char>(noise >> 24);
  }
  return file;
}

void BM_BmpThroughLoader(benchmark::State& state) {
  // The file is built before DecodeThroughLoader's timed loop, so only decoding counts.
  DecodeThroughLoader(state, BmpPicture(static_cast<int>(state.range(0))));
}

// 1, 16 and 32 bits go through the DIB; 4, 8 and 24 are copied by the decoder.
BENCHMARK(BM_BmpThroughLoader)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngThroughLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSimplifiedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegThroughLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegScanlineRead)->Unit(benchmark::kMillisecond);

}  // namespace
