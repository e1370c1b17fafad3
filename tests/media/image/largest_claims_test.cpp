// A few bytes claiming the largest picture or movie frame the decoders take.
// Each costs what a real picture of that size costs, seconds under the
// sanitizers, so the fuzz targets skip such claims and take the same files
// at smaller sizes; here they are opened once at full size.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <ogg/ogg.h>

#include "foundation/FileLayer.h"
#include "foundation/TrackedHeap.h"
#include "media/image/GraphImage.h"
#include "media/image/ImageLoader.h"
#include "media/image/MovieSystem.h"
#include "media/image/TheoraDecoder.h"
#include "support/ImageFileWriters.h"
#include "support/ImageFixtures.h"
#include "support/MovieFixtures.h"
#include "support/ScratchFolder.h"

namespace {

struct Pixel {
  int x, y;  // as stored, before the mirror
  uint8_t value;
};

// Run-length pictures whose runs reach a few pixels of rows at the far end of
// the block, read and mirrored as the fuzz target does: every pixel a run set
// lands mirrored, and every other one is still 0.
TEST(LargestClaims, RunLengthBmpsDecodeAndMirror) {
  struct Case {
    const char* name;
    int bitCount, width, height;
    std::vector<uint8_t> rle;
    std::vector<Pixel> set;
  };
  const std::vector<Case> cases = {
      // 2^26 pixels, the most any decoder takes: three pixels, then the end.
      {"RLE8 8192 x 8192", 8, 8192, 8192, {0x03, 0x07, 0x00, 0x01}, {{0, 8191, 7}, {1, 8191, 7}, {2, 8191, 7}}},
      // Runs, a literal and a line end in the last two rows of a tall picture.
      {"RLE4 1792 x 16133",
       4,
       1792,
       16133,
       {0x7E, 0x00, 0x01, 0xA0, 0x02, 0xDE, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x03, 0x5F, 0x30, 0x00, 0x01},
       {{126, 16132, 0xA}, {127, 16132, 0xD}, {128, 16132, 0xE}, {0, 16131, 5}, {1, 16131, 0xF}, {2, 16131, 3}}},
  };
  std::vector<uint32_t> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint32_t>(i * 0x010101);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        fixtures::BmpRleFile(c.bitCount, c.width, c.height, c.rle,
                             std::vector<uint32_t>(palette.begin(), palette.begin() + (1 << c.bitCount)));
    fixtures::TestGraphImage decoded;
    ASSERT_EQ(ReadImageFile(nullptr, file.data(), static_cast<int>(file.size()), 1, 1, &decoded.image), 0);
    const GraphImage& image = decoded.image;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    ASSERT_EQ(image.format.bytesPerPixel, 1);
    size_t nonZero = 0;
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.pitch;
      for (int x = 0; x < image.width; ++x) nonZero += row[x] != 0;
    }
    EXPECT_EQ(nonZero, c.set.size());
    for (const Pixel& p : c.set)
      EXPECT_EQ(image.pixels[static_cast<size_t>(p.y) * image.pitch + (c.width - 1 - p.x)], p.value)
          << p.x << ", " << p.y;
  }
}

// An arithmetic-coded JPEG of a few hundred bytes, without its end marker,
// claiming the largest picture: its data covers the first blocks, and from
// the end of the data the decoder reads on to the last row as it does for a
// real picture that lost only its end marker (nothing tells the two apart),
// at the cost of a real picture of that size. The blocks the data covers
// keep their colour, and every row is what the library's own decode makes
// of the file; one row more is refused.
TEST(LargestClaims, AnArithmeticCodedJpegClaimingTheLargestPictureDecodesAsTheLibraryDoes) {
  const int width = kMaxImageSide, height = static_cast<int>(kMaxImagePixels / kMaxImageSide);
  const uint8_t grey = 0x40;
  std::string small = fixtures::JpegFile(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, grey), 85, true);
  ASSERT_EQ(small.substr(small.size() - 2), "\xFF\xD9");
  small.resize(small.size() - 2);
  const size_t frame = small.find("\xFF\xC9");  // the arithmetic-coded frame header
  ASSERT_NE(frame, std::string::npos);
  for (const int rows : {height, height + 1}) {
    SCOPED_TRACE(rows);
    std::string file = small;
    file[frame + 5] = static_cast<char>(rows >> 8);
    file[frame + 6] = static_cast<char>(rows);
    file[frame + 7] = static_cast<char>(width >> 8);
    file[frame + 8] = static_cast<char>(width);
    fixtures::TestGraphImage decoded;
    const int result = ReadImageFile(nullptr, file.data(), static_cast<int>(file.size()), 1, 0, &decoded.image);
    if (rows > height) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(decoded.image.pixels, nullptr);
      continue;
    }
    ASSERT_EQ(result, 0);
    const GraphImage& image = decoded.image;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.format.bytesPerPixel, 3);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(ReadPixelAsARGB(&image, x, y) & 0xFFFFFF, grey * 0x010101u) << x << ", " << y;
    // The library gives RGB, the decoder blue first.
    int rowsAsTheLibrary = 0;
    const int components = fixtures::DecodeJpegRowsWithLibrary(file, [&](int y, const uint8_t* row, size_t bytes) {
      const uint8_t* own = image.pixels + static_cast<size_t>(y) * image.pitch;
      bool same = bytes == static_cast<size_t>(width) * 3;
      for (size_t i = 0; same && i < bytes; i += 3)
        same = own[i] == row[i + 2] && own[i + 1] == row[i + 1] && own[i + 2] == row[i];
      rowsAsTheLibrary += same;
    });
    EXPECT_EQ(components, 3);
    EXPECT_EQ(rowsAsTheLibrary, height);
  }
}

// The clip with its identification header claiming a frame of `side` pixels
// square, its page's check sum made anew.
movietest::Bytes ClaimingFrameSide(movietest::Bytes clip, int side) {
  static const uint8_t kSignature[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
  const auto at = std::search(clip.begin(), clip.end(), std::begin(kSignature), std::end(kSignature));
  EXPECT_NE(at, clip.end());
  uint8_t* header = &*at;
  const int blocks = side / 16;
  header[10] = static_cast<uint8_t>(blocks >> 8);  // frame width and height in 16-pixel blocks
  header[11] = static_cast<uint8_t>(blocks);
  header[12] = static_cast<uint8_t>(blocks >> 8);
  header[13] = static_cast<uint8_t>(blocks);
  for (int field : {14, 17}) {  // picture width and height
    header[field] = static_cast<uint8_t>(side >> 16);
    header[field + 1] = static_cast<uint8_t>(side >> 8);
    header[field + 2] = static_cast<uint8_t>(side);
  }
  ogg_page page{};
  page.header = clip.data();
  page.header_len = 27 + clip[26];
  page.body = clip.data() + page.header_len;
  for (int i = 0; i < clip[26]; ++i) page.body_len += clip[27 + i];
  EXPECT_LT(header - clip.data(), page.header_len + page.body_len);  // the header lies in the first page
  ogg_page_checksum_set(&page);
  return clip;
}

// The largest frame opens, decodes across a wrap and closes, as the fuzz
// target drives a movie; one block more on each side is refused.
TEST(LargestClaims, ATheoraClipClaimingTheLargestFrameOpensAndDecodes) {
  BuildYuvTables();
  movietest::ClipSpec spec;
  spec.width = spec.height = 16;
  spec.frames = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
  const movietest::Bytes clip = movietest::EncodeTheoraClip(spec);
  for (const int side : {kMaxTheoraSide, kMaxTheoraSide + 16}) {
    SCOPED_TRACE(side);
    const int threads = GetTheoraThreadCount(), blocks = TrackedBlockCount();
    ScratchFolder folder(true);
    const movietest::Bytes claiming = ClaimingFrameSide(clip, side);
    folder.Write("clip.ogv", std::string(claiming.begin(), claiming.end()));
    const FileHandle file = FileLayerOpen("clip.ogv", 0, 0, 0);
    ASSERT_NE(file, 0);
    TheoraDecoder* decoder = OpenTheoraDecoder(&gFileLayer, file, 10);
    if (side > kMaxTheoraSide) {
      EXPECT_EQ(decoder, nullptr);
    } else {
      ASSERT_NE(decoder, nullptr);
      TheoraInfo info{};
      QueryTheoraInfo(decoder, &info);
      EXPECT_EQ(info.width, side);
      EXPECT_EQ(info.height, side);
      EXPECT_EQ(info.frameCount, 4);
      const GraphImage* image = GetTheoraFrameImage(decoder);
      EXPECT_EQ(image->width, side);
      EXPECT_EQ(image->height, side);
      struct Step {
        int advance, frame;
      };
      for (const Step& s : {Step{1, 1}, Step{3, 0}, Step{7, 3}}) {
        AdvanceTheoraFrames(decoder, s.advance);
        EXPECT_EQ(GetTheoraCurrentFrame(decoder), s.frame);
        EXPECT_EQ(FetchTheoraFrame(decoder, 1, 1), 1);
      }
      CloseTheoraDecoder(decoder);
    }
    FileLayerClose(file);
    EXPECT_EQ(GetTheoraThreadCount(), threads);
    EXPECT_EQ(TrackedBlockCount(), blocks);
  }
}

}  // namespace
