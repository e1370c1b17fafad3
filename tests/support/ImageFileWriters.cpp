/*
 * Builds image files in memory as byte strings for decoder tests: BMP (plain, bit-field and RLE,
 * with core, info or longer headers), TGA (raw or run-length, colour-mapped or true-colour), a
 * small "BGRA" raster, DDS headers over caller data, and JPEG through libjpeg, which also decodes
 * rows back for comparison. Multi-byte fields are written little-endian by Le16, Le32 and Bytes.
 * BmpFile and BmpRleFile lay out pixel data and hand it to BmpWithPixels, which prepends the file
 * header, info header, masks and palette and computes the offsets.
 */
#include "ImageFileWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

using namespace std::string_literals;

namespace fixtures {

// Low byte first: Le16(0x1234) is 34 12; Le32 joins the low and high halves the same way.
std::string Le16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

namespace {

// The low count bytes of v, low byte first: Bytes(0x00AABBCC, 3) is CC BB AA.
std::string Bytes(uint32_t v, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// One row of RLE8 or RLE4: runs of equal values, literals of three or more
// differing ones, each row ended by 0 0.
std::string EncodeRleRow(const std::vector<uint32_t>& row, bool fourBit) {
  // Traced for {1, 2, 3, 4, 4}: 00 03 01 02 03 00 (an absolute block padded to even length), 02 04
  // (a run), then 00 00.
  std::string out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 255) ++run;
    // Absolute mode needs at least three values, so with fewer than three left even a single value
    // goes out as a run.
    if (run >= 2 || row.size() - i < 3) {
      out += static_cast<char>(run);
      // In RLE4 the byte holds the index in both nibbles, so every pixel of the run takes that
      // index.
      out += static_cast<char>(fourBit ? (row[i] << 4) | row[i] : row[i]);
      i += run;
      continue;
    }
    size_t lit = 1;
    while (i + lit < row.size() && lit < 255 && (i + lit + 1 >= row.size() || row[i + lit] != row[i + lit + 1])) ++lit;
    // Fewer than three differing values cannot form an absolute block, so one value goes out as a
    // run of one.
    if (lit < 3) {
      out += static_cast<char>(1);
      out += static_cast<char>(fourBit ? (row[i] << 4) | row[i] : row[i]);
      ++i;
      continue;
    }
    out += '\0';
    out += static_cast<char>(lit);
    std::string bytes;
    for (size_t k = 0; k < lit; ++k) {
      if (!fourBit) {
        bytes += static_cast<char>(row[i + k]);
      } else if (k % 2 == 0) {
        // RLE4 absolute data packs two pixels per byte, the first in the high nibble.
        bytes += static_cast<char>(row[i + k] << 4);
      } else {
        bytes.back() = static_cast<char>(bytes.back() | row[i + k]);
      }
    }
    // Absolute blocks must end on a 16-bit boundary, so an odd length gets one zero pad byte.
    if (bytes.size() % 2) bytes += '\0';
    out += bytes;
    i += lit;
  }
  out += std::string("\0\0", 2);
  return out;
}

std::string BmpWithPixels(int bitCount, int compression, int width, int height, const std::vector<uint32_t>& palette,
                          const uint32_t* masks, const std::string& pixels, int headerSize = 40) {
  // A 12-byte header selects the core format.
  if (headerSize == 12) {
    // The core header: 16-bit sizes and 3-byte palette entries.
    std::string core = Le32(12) + Le16(static_cast<uint32_t>(width)) + Le16(static_cast<uint32_t>(height)) + Le16(1) +
                       Le16(static_cast<uint32_t>(bitCount));
    if (bitCount <= 8) {
      // The palette always has 2^bitCount entries of three bytes; entries beyond the given palette
      // are zero.
      for (size_t i = 0; i < (size_t{1} << bitCount); ++i) core += Bytes(i < palette.size() ? palette[i] : 0, 3);
    }
    const uint32_t offset = 14 + static_cast<uint32_t>(core.size());
    // File header: "BM", file size, a reserved zero, and the pixel offset past the 14-byte file
    // header and the core header.
    return "BM" + Le32(offset + static_cast<uint32_t>(pixels.size())) + Le32(0) + Le32(offset) + core + pixels;
  }
  // Info header: size, width, height (negative for top-down rows), one plane, bit count,
  // compression, image size and 2835 pixels per metre (about 72 dpi) both ways; colours used and
  // important stay zero.
  std::string header = Le32(static_cast<uint32_t>(headerSize)) + Le32(static_cast<uint32_t>(width)) +
                       Le32(static_cast<uint32_t>(height)) + Le16(1) + Le16(static_cast<uint32_t>(bitCount)) +
                       Le32(static_cast<uint32_t>(compression)) + Le32(static_cast<uint32_t>(pixels.size())) +
                       Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  // masks must hold three entries: red, green, blue.
  const std::string maskBytes = Le32(masks[0]) + Le32(masks[1]) + Le32(masks[2]);
  std::string extra;
  if (headerSize > 40) {
    // Masks, alpha mask, colour space "sRGB"; end points, gammas and the
    // longer header's profile fields stay zero.
    header += (compression == 3 ? maskBytes : std::string(12, '\0')) + Le32(0) + "BGRs";
    // Padding to headerSize, e.g. 108 or 124, leaves the remaining fields zero.
    header.resize(static_cast<size_t>(headerSize), '\0');
  } else if (compression == 3) {
    // With a 40-byte header, bit-field masks follow the header instead of sitting inside it.
    extra = maskBytes;
  }
  if (bitCount <= 8) {
    // Entries take four bytes, so an 8-bit image's palette is 1024 bytes and its pixels start at
    // 14 + 40 + 1024 = 1078.
    for (size_t i = 0; i < (size_t{1} << bitCount); ++i) extra += Le32(i < palette.size() ? palette[i] : 0);
  }
  const uint32_t offset = 14 + static_cast<uint32_t>(header.size() + extra.size());
  const std::string out = "BM" + Le32(offset + static_cast<uint32_t>(pixels.size())) + Le32(0) + Le32(offset);
  return out + header + extra + pixels;
}

}  // namespace

std::string BmpFile(const BmpOptions& o, int width, int height, const std::vector<uint32_t>& values) {
  std::string pixels;
  for (int r = 0; r < height; ++r) {
    // values are row-major from the top; bottom-up files store the last row first.
    const int y = o.topDown ? r : height - 1 - r;
    std::vector<uint32_t> row(values.begin() + static_cast<long>(y) * width,
                              values.begin() + static_cast<long>(y + 1) * width);
    if (o.compression == 1 || o.compression == 2) {
      // Compression 1 is RLE8 and 2 is RLE4.
      pixels += EncodeRleRow(row, o.compression == 2);
      continue;
    }
    std::string bytes;
    if (o.bitCount < 8) {
      const int perByte = 8 / o.bitCount;
      bytes.assign(static_cast<size_t>((width + perByte - 1) / perByte), '\0');
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel takes the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0;
        // at 1 bit x = 0 shifts by 7.
        const int shift = 8 - o.bitCount * (x % perByte + 1);
        bytes[x / perByte] = static_cast<char>(bytes[x / perByte] | (row[x] << shift));
      }
    } else {
      // Whole-byte pixels go low byte first, so 24-bit 0xRRGGBB is written BB GG RR.
      for (int x = 0; x < width; ++x) bytes += Bytes(row[x], o.bitCount / 8);
    }
    while (bytes.size() % 4) bytes += '\0';
    pixels += bytes;
  }
  // 0 1 marks the end of the bitmap after the last row's 0 0.
  if (o.compression == 1 || o.compression == 2) pixels += std::string("\0\1", 2);
  // A top-down image is declared with a negative height.
  return BmpWithPixels(o.bitCount, o.compression, width, o.topDown ? -height : height, o.palette, o.masks, pixels,
                       o.headerSize);
}

std::string BmpRleFile(int bitCount, int width, int height, const std::vector<uint8_t>& rle,
                       const std::vector<uint32_t>& palette) {
  const uint32_t none[3] = {0, 0, 0};
  // The stream goes in as given; the zero masks are never written, since compression is RLE and
  // the header is 40 bytes.
  return BmpWithPixels(bitCount, bitCount == 8 ? 1 : 2, width, height, palette, none,
                       std::string(rle.begin(), rle.end()));
}

std::string TgaFile(const TgaOptions& o, int width, int height, const std::vector<uint32_t>& values) {
  // Types 1 and 9 are colour-mapped: pixels are then one-byte indexes and depth applies to the map
  // entries.
  const bool mapped = o.type == 1 || o.type == 9;
  const int entryBytes = o.depth / 8;
  const int sample = mapped ? 1 : entryBytes;
  std::string out;
  out += static_cast<char>(o.id.size());
  out += static_cast<char>(mapped ? 1 : 0);
  out += static_cast<char>(o.type);
  const std::vector<uint32_t> map = mapped ? o.colorMap : std::vector<uint32_t>{};
  // Header fields: first map index and map length, entry size, zero x and y origin, width, height,
  // pixel depth.
  out += Le16(static_cast<uint32_t>(o.mapFirst)) + Le16(static_cast<uint32_t>(map.size()));
  out += static_cast<char>(mapped ? o.depth : 0);
  out += Le16(0) + Le16(0) + Le16(static_cast<uint32_t>(width)) + Le16(static_cast<uint32_t>(height));
  out += static_cast<char>(mapped ? 8 : o.depth);
  // Descriptor bit 5 means top-down, bit 4 right-to-left, and the low bits give 8 alpha bits for
  // 32-bit pixels.
  out += static_cast<char>((o.topDown ? 0x20 : 0) | (o.rightToLeft ? 0x10 : 0) | (o.depth == 32 ? 8 : 0));
  out += o.id;
  for (uint32_t e : map) out += Bytes(e, entryBytes);
  // Stored order: rows as the descriptor says, each row in its direction.
  std::vector<uint32_t> stored;
  for (int r = 0; r < height; ++r) {
    const int y = o.topDown ? r : height - 1 - r;
    for (int c = 0; c < width; ++c) {
      const int x = o.rightToLeft ? width - 1 - c : c;
      stored.push_back(values[static_cast<size_t>(y) * width + x]);
    }
  }
  // Types 1 and 2 store pixels raw; any other type goes through run-length packets.
  if (o.type == 1 || o.type == 2) {
    for (uint32_t v : stored) out += Bytes(v, sample);
  } else {
    // Repeat packets for runs of two or more, raw packets otherwise.
    size_t i = 0;
    while (i < stored.size()) {
      size_t run = 1;
      while (i + run < stored.size() && stored[i + run] == stored[i] && run < 128) ++run;
      if (run >= 2) {
        // A repeat header is 0x80 plus count minus one: five equal pixels give 0x84 followed by
        // one pixel.
        out += static_cast<char>(0x80 | (run - 1));
        out += Bytes(stored[i], sample);
        i += run;
        continue;
      }
      size_t raw = 1;
      // As in the BMP literal, raw packets stop before a pair of equal pixels so the pair starts a
      // repeat packet.
      while (i + raw < stored.size() && raw < 128 &&
             (i + raw + 1 >= stored.size() || stored[i + raw] != stored[i + raw + 1]))
        ++raw;
      out += static_cast<char>(raw - 1);
      for (size_t k = 0; k < raw; ++k) out += Bytes(stored[i + k], sample);
      i += raw;
    }
  }
  // Zero extension and developer offsets, then the signature, a dot and a terminating NUL; the s
  // suffix keeps that NUL in the string.
  if (o.footer) out += Le32(0) + Le32(0) + "TRUEVISION-XFILE" + ".\0"s;
  return out;
}

std::string BgraFile(int width, int height, const std::vector<uint32_t>& argb, bool sixteen, uint8_t low) {
  // Header: "BGRA", a word whose four bytes each give 16 or 8 bits per channel, then width and
  // height.
  std::string out = "BGRA" + Le32(sixteen ? 0x10101010u : 0x08080808u) + Le32(static_cast<uint32_t>(width)) +
                    Le32(static_cast<uint32_t>(height));
  for (uint32_t v : argb) {
    // From 0xAARRGGBB the shifts give blue, green, red, alpha; in sixteen mode each channel
    // becomes `low` followed by the 8-bit value.
    for (int shift : {0, 8, 16, 24}) {
      if (sixteen) out += static_cast<char>(low);
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  }
  return out;
}

std::string DdsFormatNumber(uint32_t number) { return Le32(number); }

std::string DdsFile(const DdsOptions& o, int width, int height, const std::string& data) {
  // Header after the "DDS " magic: size 124, flags, height before width, pitch, zero depth and mip
  // count.
  std::string h = Le32(124) + Le32(o.flags) + Le32(static_cast<uint32_t>(height)) + Le32(static_cast<uint32_t>(width)) +
                  Le32(o.pitch) + Le32(0) + Le32(o.mipCount);
  h += std::string(44, '\0');  // reserved
  std::string fourCC = o.fourCC;
  // fourCC is cut or padded with NULs to exactly four bytes.
  fourCC.resize(4, '\0');
  // The 32-byte pixel format: size, flags, fourCC, RGB bit count and four masks.
  h += Le32(32) + Le32(o.formatFlags) + fourCC + Le32(o.rgbBits) + Le32(o.masks[0]) + Le32(o.masks[1]) +
       Le32(o.masks[2]) + Le32(o.masks[3]);
  // Caps, then three more caps words and a reserved word, all zero, bring the header to 124 bytes.
  h += Le32(o.caps) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
  return "DDS " + h + data;
}

std::string JpegFile(int width, int height, int components, const std::vector<uint8_t>& samples, int quality,
                     bool arithmetic) {
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  // With libjpeg's standard error manager an error ends the process instead of returning here.
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates the output buffer with malloc; it is copied out and freed below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Colour space and component count are set before jpeg_set_defaults, which picks its settings
  // from them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // Arithmetic coding is set after the defaults, which would otherwise reset it.
  c.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  const size_t rowSize = static_cast<size_t>(width) * components;
  while (c.next_scanline < c.image_height) {
    // samples hold rows top to bottom, width * components bytes each, written one scanline per
    // call.
    JSAMPROW row = const_cast<uint8_t*>(&samples[c.next_scanline * rowSize]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // Copied before jpeg_destroy_compress and the free release the buffer.
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

int DecodeJpegRowsWithLibrary(const std::string& file,
                              const std::function<void(int y, const uint8_t* row, size_t bytes)>& row) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr error{};
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  // One row buffer is reused for every scanline, so the callback must copy whatever it keeps.
  std::vector<uint8_t> bytes(static_cast<size_t>(d.output_width) * d.output_components);
  while (d.output_scanline < d.output_height) {
    const int y = static_cast<int>(d.output_scanline);
    JSAMPROW r = bytes.data();
    jpeg_read_scanlines(&d, &r, 1);
    row(y, bytes.data(), bytes.size());
  }
  jpeg_finish_decompress(&d);
  // Read before destroy: the number of bytes per pixel in each row passed to the callback.
  const int components = d.output_components;
  jpeg_destroy_decompress(&d);
  return components;
}

}  // namespace fixtures
