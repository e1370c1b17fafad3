#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <vector>

#include "platform/fonts/Fonts.h"
#include "platform/ime/Ime.h"
#include "platform/text/Text.h"
#include "platform/window/Window.h"
#include "support/FontFileWriter.h"
#include "support/SanitizerBuild.h"

namespace {

std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

class FontsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("player-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    platform::RemoveAllApplicationFonts();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_;
};

// Japanese Windows faces resolve to an installed Japanese face, whichever
// file the machine's font set-up holds for it; a face nothing installs falls
// back to the face the Gothic faces resolve to.
TEST_F(FontsTest, JapaneseFacesMapToInstalledJapaneseFacesAndUnknownFacesFallBack) {
  const platform::FontHandle gothic = platform::CreateFontCp932(Sjis("IPAGothic"), 16, 400, false, 128);
  ASSERT_NE(gothic, 0);
  const std::string gothicPath = platform::GetFontFilePath(gothic);
  platform::DeleteFont(gothic);
  const struct {
    const char* face;
    bool fallsBack;
  } cases[] = {
      {"ＭＳ ゴシック", false}, {"ＭＳ Ｐゴシック", false}, {"MS Gothic", false},       {"ＭＳ 明朝", false},
      {"ＭＳ Ｐ明朝", false},   {"IPAMincho", false},       {"No Such Face 123", true}, {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const platform::FontHandle font = platform::CreateFontCp932(Sjis(c.face), 16, 400, false, 128);
    ASSERT_NE(font, 0);
    const std::string path = platform::GetFontFilePath(font);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    if (c.fallsBack) {
      EXPECT_EQ(path, gothicPath);
    }
    // Kana and kanji have glyphs.
    for (unsigned code : {0x82A0u /* あ */, 0x8ABFu /* 漢 */}) {
      platform::GlyphMetrics gm;
      EXPECT_GT(platform::GetGlyphOutline(font, code, platform::kGlyphGray4, &gm, nullptr, 0), 0) << std::hex << code;
      EXPECT_GT(gm.cellIncX, 0);
    }
    platform::FontTextMetrics tm;
    ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
    EXPECT_EQ(tm.height, tm.ascent + tm.descent);
    EXPECT_GE(tm.height, 16);
    EXPECT_GT(tm.maxCharWidth, 0);
    platform::DeleteFont(font);
  }
}

TEST_F(FontsTest, GlyphRowsArePaddedAndUnmappedCodesAreEmpty) {
  const platform::FontHandle font = platform::CreateFontCp932(Sjis("ＭＳ ゴシック"), 16, 400, false, 128);
  ASSERT_NE(font, 0);
  const unsigned kanji = 0x8ABF;  // 漢
  for (int format : {platform::kGlyphBitmap, platform::kGlyphGray4}) {
    platform::GlyphMetrics gm;
    const int size = platform::GetGlyphOutline(font, kanji, format, &gm, nullptr, 0);
    ASSERT_GT(gm.blackBoxX, 0);
    ASSERT_GT(gm.blackBoxY, 0);
    const int pitch = platform::GlyphRowPitch(format, gm.blackBoxX);
    EXPECT_EQ(pitch % 4, 0);
    EXPECT_EQ(size, pitch * gm.blackBoxY);
    std::vector<uint8_t> rows(static_cast<size_t>(size));
    ASSERT_EQ(platform::GetGlyphOutline(font, kanji, format, &gm, rows.data(), size), size);
    int inked = 0, maxLevel = 0;
    for (int y = 0; y < gm.blackBoxY; ++y)
      for (int x = 0; x < gm.blackBoxX; ++x) {
        const uint8_t* row = rows.data() + y * pitch;
        const int v = format == platform::kGlyphBitmap ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
        inked += v != 0;
        maxLevel = std::max(maxLevel, v);
      }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(maxLevel, format == platform::kGlyphBitmap ? 1 : 16);
    // A buffer too small is refused.
    EXPECT_EQ(platform::GetGlyphOutline(font, kanji, format, &gm, rows.data(), size - 1), -1);
  }
  // 0x8540 is an unassigned CP932 code.
  platform::GlyphMetrics gm{1, 1, 1, 1, 1};
  EXPECT_EQ(platform::GetGlyphOutline(font, 0x8540, platform::kGlyphGray4, &gm, nullptr, 0), 0);
  EXPECT_EQ(gm.blackBoxX, 0);
  EXPECT_EQ(gm.cellIncX, 0);
  EXPECT_EQ(platform::GetGlyphOutline(0, 'A', platform::kGlyphGray4, &gm, nullptr, 0), -1);
  platform::DeleteFont(font);
}

// Every row a glyph reaches lies inside the line, in both formats, and the
// line is no taller than the glyphs need; the size the face is set to (and so
// every advance) stays the requested one.
TEST_F(FontsTest, TheLineHoldsEveryRowTheGlyphsReachAndAdvancesKeepTheRequestedSize) {
  ASSERT_TRUE(platform::AddApplicationFont(kIpaGothicFile));
  const std::string text = Sjis(",;_jy|、＿｜〔〕漢Ｍ");
  for (int size : {12, 16, 20, 24}) {
    SCOPED_TRACE(size);
    const platform::FontHandle font = platform::CreateFontCp932(Sjis("ＭＳ ゴシック"), size, 400, false, 128);
    ASSERT_NE(font, 0);
    ASSERT_EQ(platform::GetFontFilePath(font), kIpaGothicFile);
    platform::FontTextMetrics tm;
    ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
    EXPECT_EQ(tm.height, tm.ascent + tm.descent);
    if (size == 16) {
      // At 16 px the face reaches 15 rows above the baseline and 2 below.
      EXPECT_EQ(tm.ascent, 15);
      EXPECT_EQ(tm.descent, 2);
    }
    for (int format : {platform::kGlyphBitmap, platform::kGlyphGray4}) {
      int top = 0, bottom = 0;
      for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool wide = (lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0;
        const unsigned code = wide ? lead << 8 | static_cast<unsigned char>(text[i + 1]) : lead;
        i += wide ? 2 : 1;
        platform::GlyphMetrics gm;
        platform::GetGlyphOutline(font, code, format, &gm, nullptr, 0);
        EXPECT_EQ(gm.cellIncX, wide ? size : size / 2) << std::hex << code;
        if (gm.blackBoxY == 0) continue;  // a thin stroke may vanish in one bit at small sizes
        EXPECT_LE(gm.originY, tm.ascent) << std::hex << code;
        EXPECT_LE(gm.blackBoxY - gm.originY, tm.descent) << std::hex << code;
        top = std::max(top, gm.originY);
        bottom = std::max(bottom, gm.blackBoxY - gm.originY);
      }
      EXPECT_GE(top + 1, tm.ascent) << format;
      EXPECT_EQ(bottom, tm.descent) << format;
    }
    platform::DeleteFont(font);
  }
}

// The rows of a glyph that show, by their place above the baseline (the
// row just below it is 0): 1-bit rows with a pixel set, grey rows with a
// level of 2 or more (a level is drawn with alpha (level - 1) x 16).
std::set<int> ShownRows(platform::FontHandle font, unsigned code, int format) {
  platform::GlyphMetrics gm;
  const int size = platform::GetGlyphOutline(font, code, format, &gm, nullptr, 0);
  std::set<int> shown;
  if (size <= 0) return shown;
  std::vector<uint8_t> rows(static_cast<size_t>(size));
  platform::GetGlyphOutline(font, code, format, &gm, rows.data(), size);
  const int pitch = platform::GlyphRowPitch(format, gm.blackBoxX);
  for (int y = 0; y < gm.blackBoxY; ++y)
    for (int x = 0; x < gm.blackBoxX; ++x) {
      const uint8_t* row = rows.data() + static_cast<ptrdiff_t>(y) * pitch;
      if (format == platform::kGlyphBitmap ? ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 : row[x] >= 2)
        shown.insert(gm.originY - y);
    }
  return shown;
}

// Hinting flattens thin strokes (the underscore of IPAGothic at 12 to 20 px
// is a line of no height) and a face may draw one flat or thinner than a
// pixel: the grey glyph still shows every row its 1-bit glyph has, and the
// line holds those rows.
TEST_F(FontsTest, AGreyGlyphShowsEveryRowItsOneBitGlyphHas) {
  // 64 units a pixel at 16: an underscore of no height 2 1/8 pixels below the
  // baseline, a hyphen 1/16 pixel thick.
  OutlineFontSpec hair{
      "Hair Line", 1024, 896, -128, {{'_', 512, 64, -136, 448, -136}, {'-', 512, 64, -136, 448, -132}}};
  const std::string path = (folder_ / "hair.ttf").string();
  std::ofstream(path, std::ios::binary) << OutlineFontFile(hair);
  ASSERT_TRUE(platform::AddApplicationFont(path));
  ASSERT_TRUE(platform::AddApplicationFont(kIpaGothicFile));
  const struct {
    const char* face;  // UTF-8
    std::vector<unsigned> codes;
  } faces[] = {
      {"Hair Line", {'_', '-'}},
      {"ＭＳ ゴシック", {'_', 0x8151 /* ＿ */, 0x8150 /* ￣ */}},
  };
  for (const auto& f : faces)
    for (int size : {12, 16, 20})
      for (int weight : {400, 600}) {
        SCOPED_TRACE(testing::Message() << f.face << " " << size << " px, weight " << weight);
        const platform::FontHandle font = platform::CreateFontCp932(Sjis(f.face), size, weight, false, 128);
        ASSERT_NE(font, 0);
        platform::FontTextMetrics tm;
        ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
        for (unsigned code : f.codes) {
          const std::set<int> oneBit = ShownRows(font, code, platform::kGlyphBitmap);
          const std::set<int> grey = ShownRows(font, code, platform::kGlyphGray4);
          EXPECT_FALSE(oneBit.empty()) << std::hex << code;
          for (int row : oneBit) EXPECT_EQ(grey.count(row), 1u) << std::hex << code << " row " << std::dec << row;
          for (int format : {platform::kGlyphBitmap, platform::kGlyphGray4}) {
            platform::GlyphMetrics gm;
            platform::GetGlyphOutline(font, code, format, &gm, nullptr, 0);
            EXPECT_LE(gm.originY, tm.ascent) << std::hex << code;
            EXPECT_LE(gm.blackBoxY - gm.originY, tm.descent) << std::hex << code;
          }
        }
        platform::DeleteFont(font);
      }
}

// Every character's rows lie inside the line, in both formats: kanji too,
// which hinting moves past the em square (at 16 px IPAMincho has 103 that
// reach a third row below the baseline, at 10 px one).
TEST_F(FontsTest, TheLineHoldsEveryRowOfEveryCharacter) {
  ASSERT_TRUE(platform::AddApplicationFont(kIpaGothicFile));
  ASSERT_TRUE(platform::AddApplicationFont(kIpaMinchoFile));
  std::vector<unsigned> codes;
  for (unsigned c = 0x20; c <= 0xDF; ++c)
    if (c < 0x7F || c >= 0xA1) codes.push_back(c);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F) codes.push_back(lead << 8 | trail);
  const struct {
    const char* face;  // UTF-8
    const char* file;
    int size;
  } cases[] = {
      {"ＭＳ 明朝", kIpaMinchoFile, 10}, {"ＭＳ 明朝", kIpaMinchoFile, 16}, {"ＭＳ ゴシック", kIpaGothicFile, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.face << " " << c.size << " px");
    const platform::FontHandle font = platform::CreateFontCp932(Sjis(c.face), c.size, 400, false, 128);
    ASSERT_EQ(platform::GetFontFilePath(font), c.file);
    platform::FontTextMetrics tm;
    ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
    int top = 0, bottom = 0, outside = 0;
    for (unsigned code : codes)
      for (int format : {platform::kGlyphBitmap, platform::kGlyphGray4}) {
        platform::GlyphMetrics gm;
        if (platform::GetGlyphOutline(font, code, format, &gm, nullptr, 0) <= 0) continue;
        top = std::max(top, gm.originY);
        bottom = std::max(bottom, gm.blackBoxY - gm.originY);
        if (gm.originY > tm.ascent || gm.blackBoxY - gm.originY > tm.descent) {
          if (outside++ == 0) ADD_FAILURE() << "first outside the line: " << std::hex << code << " format " << format;
        }
      }
    EXPECT_EQ(outside, 0);
    // And the line is no taller than the characters need.
    EXPECT_EQ(top, tm.ascent);
    EXPECT_EQ(bottom, tm.descent);
    platform::DeleteFont(font);
  }
}

// Every character code CP932 names, with its Unicode character; codes
// without one are left out.
struct Cp932Character {
  unsigned code;
  uint32_t unicode;
};
const std::vector<Cp932Character>& Cp932Characters() {
  static const std::vector<Cp932Character> characters = [] {
    std::vector<Cp932Character> out;
    const auto add = [&out](unsigned code) {
      std::string bytes;
      if (code > 0xFF) bytes += static_cast<char>(code >> 8);
      bytes += static_cast<char>(code & 0xFF);
      const std::string utf8 = platform::Cp932ToUtf8(bytes);
      const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
      uint32_t c = 0;
      if (utf8.size() == 1) c = u[0];
      else if (utf8.size() == 2) c = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
      else if (utf8.size() == 3) c = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
      if (c != 0 && (c != '?' || code == '?')) out.push_back({code, c});
    };
    for (unsigned c = 0x20; c <= 0xDF; ++c)
      if (c < 0x7F || c >= 0xA1) add(c);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
        if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F) add(lead << 8 | trail);
    return out;
  }();
  return characters;
}

// A drawn glyph's box and the rows that show, by their place above the
// baseline (the row just below it is 0) plus 128: 1-bit rows with a pixel
// set, grey rows with a level of 2 or more; and the grey rows with a level
// between 2 and 15, which are the grey rendering's own.
struct DrawnGlyph {
  platform::GlyphMetrics gm;
  std::bitset<256> rows;
  std::bitset<256> partRows;
};

DrawnGlyph Drawn(platform::FontHandle font, unsigned code, int format) {
  static std::vector<uint8_t> buffer(1 << 16);
  DrawnGlyph d;
  const int size = platform::GetGlyphOutline(font, code, format, &d.gm, buffer.data(), static_cast<int>(buffer.size()));
  const int pitch = platform::GlyphRowPitch(format, d.gm.blackBoxX);
  for (int y = 0; size > 0 && y < d.gm.blackBoxY; ++y) {
    const uint8_t* row = buffer.data() + static_cast<ptrdiff_t>(y) * pitch;
    const auto at = static_cast<size_t>(128 + d.gm.originY - y);
    for (int x = 0; x < d.gm.blackBoxX; ++x) {
      const int level = format == platform::kGlyphBitmap ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 16 : row[x];
      if (level >= 2) d.rows.set(at);
      if (level >= 2 && level <= 15) d.partRows.set(at);
    }
  }
  return d;
}

// A font file's face opened with FreeType of its own and sized as the fonts
// size a face (to its cell height): the reference the fonts are held to.
class ReferenceFace {
 public:
  explicit ReferenceFace(const std::string& path) {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    else if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~ReferenceFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  ReferenceFace(const ReferenceFace&) = delete;
  ReferenceFace& operator=(const ReferenceFace&) = delete;
  FT_Face face() const { return face_; }
  bool Size(int height) const {
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, static_cast<FT_Long>(height) * 64, 0, 0};
    return face_ != nullptr && FT_Request_Size(face_, &request) == 0;
  }
  // The rows above and below the baseline the face declares at its size.
  int DeclaredAscent() const { return std::max(0, static_cast<int>((face_->size->metrics.ascender + 63) >> 6)); }
  int DeclaredDescent() const { return std::max(0, static_cast<int>((-face_->size->metrics.descender + 63) >> 6)); }
  // The rows the grey glyph of a character shows as FreeType renders it, in
  // the synthetic styles the fonts promise (bold one pixel wider, italic
  // slanted), before anything is added to it.
  std::bitset<256> GreyRows(uint32_t unicode, bool bold, bool italic) const {
    std::bitset<256> rows;
    const FT_UInt index = FT_Get_Char_Index(face_, unicode);
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_TARGET_NORMAL) != 0) return rows;
    FT_GlyphSlot slot = face_->glyph;
    if (italic) FT_GlyphSlot_Oblique(slot);
    if (bold) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return rows;
    for (unsigned y = 0; y < slot->bitmap.rows; ++y)
      for (unsigned x = 0; x < slot->bitmap.width; ++x)
        if ((slot->bitmap.buffer[static_cast<ptrdiff_t>(y) * slot->bitmap.pitch + x] * 16 + 127) / 255 >= 2) {
          rows.set(static_cast<size_t>(128 + slot->bitmap_top - static_cast<int>(y)));
          break;
        }
    return rows;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

struct Style {
  const char* name;
  int weight;
  bool italic;
};
constexpr Style kStyles[] = {{"plain", 400, false}, {"bold", 700, false}, {"italic", 400, true}};
void PrintTo(const Style& style, std::ostream* out) { *out << style.name; }

// What a grey glyph takes from its 1-bit rendering to keep the strokes that
// hinting flattens is only ever a row its 1-bit type draws too: never a pixel
// of dropout control that joins strokes (the dot and the stem of a small
// 'j'). Every character of both IPA faces, in each style, at the sizes where
// hinting flattens strokes; and every row either type draws lies inside the
// line, which is no taller than the face declares or some glyph reaches.
class GreyGlyphRowsTest : public FontsTest, public testing::WithParamInterface<std::tuple<const char*, Style>> {};

TEST_P(GreyGlyphRowsTest, AGreyGlyphAddsOnlyRowsItsOneBitTypeDraws) {
  const auto& [file, style] = GetParam();
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
  ASSERT_TRUE(platform::AddApplicationFont(file));
  const ReferenceFace reference(file);
  ASSERT_NE(reference.face(), nullptr);
  const std::string family = reference.face()->family_name;
  const bool bold = style.weight >= 600 && (reference.face()->style_flags & FT_STYLE_FLAG_BOLD) == 0;
  const bool italic = style.italic && (reference.face()->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  // Under the sanitizers every third size: the rows are the same code's.
  for (int size = 9; size <= 28; size += kSanitizerBuild ? 3 : 1) {
    SCOPED_TRACE(testing::Message() << family << " " << style.name << " " << size << " px");
    const platform::FontHandle font = platform::CreateFontCp932(family, size, style.weight, style.italic, 128);
    ASSERT_EQ(platform::GetFontFilePath(font), file);
    platform::FontTextMetrics tm;
    ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
    ASSERT_TRUE(reference.Size(size));
    int top = reference.DeclaredAscent(), bottom = reference.DeclaredDescent(), added = 0, outside = 0;
    for (const Cp932Character& c : Cp932Characters()) {
      const DrawnGlyph oneBit = Drawn(font, c.code, platform::kGlyphBitmap);
      const DrawnGlyph grey = Drawn(font, c.code, platform::kGlyphGray4);
      for (const DrawnGlyph* d : {&oneBit, &grey}) {
        if (d->gm.blackBoxY == 0) continue;
        top = std::max(top, d->gm.originY);
        bottom = std::max(bottom, d->gm.blackBoxY - d->gm.originY);
        if ((d->gm.originY > tm.ascent || d->gm.blackBoxY - d->gm.originY > tm.descent) && outside++ == 0)
          ADD_FAILURE() << "first outside the line: " << std::hex << c.code;
      }
      // A row taken from the 1-bit rendering has levels 16, 1 and 0 only.
      const std::bitset<256> notOneBit = grey.rows & ~oneBit.rows & ~grey.partRows;
      if (notOneBit.none()) continue;
      if ((notOneBit & ~reference.GreyRows(c.unicode, bold, italic)).any() && added++ < 5)
        ADD_FAILURE() << "added a row its 1-bit type does not draw: " << std::hex << c.code;
    }
    EXPECT_EQ(added, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(tm.ascent, top);
    EXPECT_EQ(tm.descent, bottom);
    platform::DeleteFont(font);
  }
}

INSTANTIATE_TEST_SUITE_P(IpaFaces, GreyGlyphRowsTest,
                         testing::Combine(testing::Values(kIpaGothicFile, kIpaMinchoFile), testing::ValuesIn(kStyles)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == std::string(kIpaGothicFile) ? "Gothic"
                                                                                                     : "Mincho") +
                                  "_" + std::get<1>(info.param).name;
                         });

// At 10 px IPAMincho's 'j' has a row between its dot and its stem that
// neither type draws: the anti-aliased 'j' keeps it empty.
TEST_F(FontsTest, AnAntiAliasedSmallJKeepsTheRowBetweenItsDotAndItsStem) {
  if (!std::filesystem::exists(kIpaMinchoFile)) GTEST_SKIP() << kIpaMinchoFile << " is not installed";
  ASSERT_TRUE(platform::AddApplicationFont(kIpaMinchoFile));
  const ReferenceFace reference(kIpaMinchoFile);
  ASSERT_TRUE(reference.Size(10));
  const platform::FontHandle font = platform::CreateFontCp932(Sjis("ＭＳ 明朝"), 10, 400, false, 128);
  ASSERT_EQ(platform::GetFontFilePath(font), kIpaMinchoFile);
  // The rows a glyph shows between its top and bottom shown rows.
  const auto gaps = [](const std::bitset<256>& rows) {
    std::set<int> out;
    int first = -1, last = -1;
    for (int r = 0; r < 256; ++r)
      if (rows.test(static_cast<size_t>(r))) {
        if (first < 0) first = r;
        last = r;
      }
    for (int r = first; first >= 0 && r <= last; ++r)
      if (!rows.test(static_cast<size_t>(r))) out.insert(r - 128);
    return out;
  };
  const std::set<int> jGaps = gaps(Drawn(font, 'j', platform::kGlyphGray4).rows);
  EXPECT_FALSE(jGaps.empty());
  EXPECT_EQ(jGaps, gaps(reference.GreyRows('j', false, false)));
  EXPECT_EQ(jGaps, gaps(Drawn(font, 'j', platform::kGlyphBitmap).rows));
  platform::DeleteFont(font);
}

// A game's own face, as the fonts meet one: rectangles of every height from
// none to more than the em, some thinner than a pixel, some reaching past the
// ascent and descent it declares, for letters, kana and kanji.
OutlineFontSpec GameOwnFace() {
  OutlineFontSpec spec{"Game Own", 1024, 880, -144, {}};
  uint32_t seed = 2026;
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  const auto add = [&](unsigned first, unsigned last, int advance) {
    for (unsigned c = first; c <= last; ++c) {
      const int bottom = -320 + next(480);
      const int kind = next(10);
      const int height = kind == 0 ? 0 : kind == 1 ? 4 + next(40) : 100 + next(1100);
      spec.glyphs.push_back({c, advance, 64, bottom, advance - 64, std::min(bottom + height, 1180)});
    }
  };
  add(0x21, 0x7E, 512);
  add(0x3041, 0x3093, 1024);
  add(0x4E00, 0x4FFF, 1024);
  return spec;
}

// The line's extent is the one an exhaustive measure finds: the ascent and
// descent the face declares, grown to the box of every character's glyph
// hinted for 1-bit and for grey output, and to the drawn grey glyph of each
// that grey hinting leaves two rows high or less (the rows hinting flattens
// come back to such glyphs); in every weight and slant, at every size a game
// shows text at.
class LineExtentTest : public FontsTest, public testing::WithParamInterface<const char*> {};

TEST_P(LineExtentTest, TheLineExtentIsTheReachOfEveryCharacter) {
  std::string file = GetParam();
  if (file.empty()) {
    file = (folder_ / "own.ttf").string();
    std::ofstream(file, std::ios::binary) << OutlineFontFile(GameOwnFace());
  } else if (!std::filesystem::exists(file)) {
    GTEST_SKIP() << file << " is not installed";
  }
  ASSERT_TRUE(platform::AddApplicationFont(file));
  const ReferenceFace reference(file);
  ASSERT_NE(reference.face(), nullptr);
  const std::string family = reference.face()->family_name;
  FT_Face face = reference.face();
  // Each glyph once, with a character that draws it.
  std::vector<std::pair<FT_UInt, unsigned>> glyphs;
  std::vector<bool> seen(static_cast<size_t>(face->num_glyphs), false);
  for (const Cp932Character& c : Cp932Characters()) {
    const FT_UInt index = FT_Get_Char_Index(face, c.unicode);
    if (index == 0 || index >= seen.size() || seen[index]) continue;
    seen[index] = true;
    glyphs.emplace_back(index, c.code);
  }
  for (int size = 8; size <= 40; size += kSanitizerBuild ? 4 : 1) {
    ASSERT_TRUE(reference.Size(size));
    int ascent = reference.DeclaredAscent(), descent = reference.DeclaredDescent();
    const auto reach = [&](int top, int rows) {
      if (rows <= 0) return;
      ascent = std::max(ascent, top);
      descent = std::max(descent, rows - top);
    };
    std::vector<unsigned> flat;  // characters whose grey glyph is two rows high or less
    for (const auto& [index, code] : glyphs)
      for (FT_Int32 target : {FT_LOAD_TARGET_MONO, FT_LOAD_TARGET_NORMAL}) {
        if (FT_Load_Glyph(face, index, target) != 0) continue;
        const int rows = static_cast<int>(face->glyph->bitmap.rows);
        reach(face->glyph->bitmap_top, rows);
        if (target == FT_LOAD_TARGET_NORMAL && rows <= 2) flat.push_back(code);
      }
    for (const Style& style : kStyles) {
      SCOPED_TRACE(testing::Message() << family << " " << style.name << " " << size << " px");
      const platform::FontHandle font = platform::CreateFontCp932(family, size, style.weight, style.italic, 128);
      ASSERT_EQ(platform::GetFontFilePath(font), file);
      int styledAscent = ascent, styledDescent = descent;
      for (unsigned code : flat) {
        const DrawnGlyph grey = Drawn(font, code, platform::kGlyphGray4);
        if (grey.gm.blackBoxY == 0) continue;
        styledAscent = std::max(styledAscent, grey.gm.originY);
        styledDescent = std::max(styledDescent, grey.gm.blackBoxY - grey.gm.originY);
      }
      platform::FontTextMetrics tm;
      ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
      EXPECT_EQ(tm.ascent, styledAscent);
      EXPECT_EQ(tm.descent, styledDescent);
      EXPECT_EQ(tm.height, styledAscent + styledDescent);
      platform::DeleteFont(font);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, LineExtentTest, testing::Values(kIpaGothicFile, kIpaMinchoFile, ""),
                         [](const auto& info) {
                           const std::string file = info.param;
                           return file.empty()             ? std::string("GameOwn")
                                  : file == kIpaGothicFile ? std::string("IPAGothic")
                                                           : std::string("IPAMincho");
                         });

// A face whose letters pass the descent it declares, as many a game's own
// font does: the line still holds their lowest rows, in both formats.
TEST_F(FontsTest, TheLineHoldsRowsBelowTheDescentAFaceDeclares) {
  // 64 units a pixel at 16: 14 rows above the baseline and 2 below declared;
  // 'y' reaches 5 below, 'p' 3, and '(' 1 above the ascent.
  OutlineFontSpec spec{"Low Reach", 1024, 896, -128, {}};
  spec.glyphs = {{'A', 512, 64, 0, 448, 640},
                 {'p', 512, 64, -192, 448, 448},
                 {'y', 512, 64, -320, 448, 448},
                 {'(', 512, 64, -64, 448, 960}};
  const std::string path = (folder_ / "low.ttf").string();
  std::ofstream(path, std::ios::binary) << OutlineFontFile(spec);
  ASSERT_TRUE(platform::AddApplicationFont(path));
  const platform::FontHandle font = platform::CreateFontCp932("Low Reach", 16, 400, false, 1);
  ASSERT_EQ(platform::GetFontFilePath(font), path);
  platform::FontTextMetrics tm;
  ASSERT_TRUE(platform::GetFontTextMetrics(font, &tm));
  EXPECT_EQ(tm.ascent, 15);
  EXPECT_EQ(tm.descent, 5);
  EXPECT_EQ(tm.height, 20);
  for (int format : {platform::kGlyphBitmap, platform::kGlyphGray4}) {
    platform::GlyphMetrics gm;
    ASSERT_GT(platform::GetGlyphOutline(font, 'y', format, &gm, nullptr, 0), 0);
    EXPECT_EQ(gm.blackBoxY - gm.originY, 5) << format;
    EXPECT_EQ(gm.cellIncX, 8);
  }
  platform::DeleteFont(font);
}

// A game's font file written anew between its registrations is measured
// anew, whatever was measured of the old file: the line holds the glyphs the
// new file has. The new face has thousands of characters, as a Japanese face
// does, and its lowest glyph is among the last.
TEST_F(FontsTest, AGameFontWrittenAnewBetweenRegistrationsIsMeasuredAnew) {
  const std::string path = (folder_ / "game.ttf").string();
  // 64 units a pixel at 16, 2 rows below the baseline declared.
  OutlineFontSpec spec{"Game Face", 1024, 896, -128, {{'A', 512, 64, 0, 448, 640}}};
  const auto descentAt16 = [] {
    const platform::FontHandle font = platform::CreateFontCp932("Game Face", 16, 400, false, 128);
    platform::FontTextMetrics tm;
    EXPECT_TRUE(platform::GetFontTextMetrics(font, &tm));
    platform::DeleteFont(font);
    return tm.descent;
  };
  std::ofstream(path, std::ios::binary) << OutlineFontFile(spec);
  ASSERT_TRUE(platform::AddApplicationFont(path));
  EXPECT_EQ(descentAt16(), 2);
  ASSERT_TRUE(platform::RemoveApplicationFont(path));
  // 4,096 ideographs, about 1,500 of them CP932's; 漢 reaches 6 rows below.
  for (unsigned c = 0x6000; c < 0x7000; ++c) spec.glyphs.push_back({c, 1024, 64, c == 0x6F22 ? -384 : -64, 960, 832});
  std::ofstream(path, std::ios::binary | std::ios::trunc) << OutlineFontFile(spec);
  ASSERT_TRUE(platform::AddApplicationFont(path));
  EXPECT_EQ(descentAt16(), 6);
}

// Every face of a game's font collection is found under its own family name
// and draws with its own glyphs, and wins over an installed face of that
// name; a collection fontconfig knows is opened at the face it names.
TEST_F(FontsTest, EachFaceOfACollectionDrawsUnderItsOwnName) {
  const OutlineFontSpec narrow{"Collected Narrow", 1024, 896, -128, {{'A', 512, 64, 0, 384, 640}}};
  const OutlineFontSpec wide{"Collected Wide", 1024, 896, -128, {{'A', 1024, 64, 0, 896, 640}}};
  const OutlineFontSpec gothic{"IPAGothic", 1024, 896, -128, {{'A', 768, 64, 0, 640, 640}}};
  const std::string path = (folder_ / "three.ttc").string();
  std::ofstream(path, std::ios::binary) << FontCollectionFile({narrow, wide, gothic});
  // The advance and box width of 'A' at 16 pixels.
  const auto glyphA = [](const char* face) {
    const platform::FontHandle font = platform::CreateFontCp932(face, 16, 400, false, 1);
    platform::GlyphMetrics gm;
    platform::GetGlyphOutline(font, 'A', platform::kGlyphGray4, &gm, nullptr, 0);
    platform::DeleteFont(font);
    return std::make_pair(gm.cellIncX, gm.blackBoxX);
  };
  const std::pair<int, int> narrowA{8, 5}, wideA{16, 13}, gothicA{12, 9};
  {
    SCOPED_TRACE("installed");
    // Known to fontconfig only, as an installed collection is.
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())));
    EXPECT_EQ(glyphA("Collected Narrow"), narrowA);
    EXPECT_EQ(glyphA("Collected Wide"), wideA);
    FcConfigAppFontClear(nullptr);
  }
  {
    SCOPED_TRACE("the game's own");
    ASSERT_TRUE(platform::AddApplicationFont(path));
    EXPECT_EQ(glyphA("Collected Narrow"), narrowA);
    EXPECT_EQ(glyphA("Collected Wide"), wideA);
    EXPECT_EQ(glyphA("IPAGothic"), gothicA);
    bool listed = false;
    for (const platform::FontFaceInfo& f : platform::EnumerateFontFaces())
      listed |= f.fullName == "Collected Wide Regular";
    EXPECT_TRUE(listed);
    EXPECT_TRUE(platform::RemoveApplicationFont(path));
    const platform::FontHandle after = platform::CreateFontCp932("Collected Wide", 16, 400, false, 1);
    EXPECT_NE(platform::GetFontFilePath(after), path);
    platform::DeleteFont(after);
  }
}

TEST_F(FontsTest, WeightSixHundredEmboldensByOnePixel) {
  const platform::FontHandle regular = platform::CreateFontCp932("IPAGothic", 16, 400, false, 128);
  const platform::FontHandle bold = platform::CreateFontCp932("IPAGothic", 16, 600, false, 128);
  platform::GlyphMetrics a, b;
  platform::GetGlyphOutline(regular, 'H', platform::kGlyphGray4, &a, nullptr, 0);
  platform::GetGlyphOutline(bold, 'H', platform::kGlyphGray4, &b, nullptr, 0);
  EXPECT_EQ(b.cellIncX, a.cellIncX + 1);
  EXPECT_EQ(b.blackBoxX, a.blackBoxX + 1);
  platform::DeleteFont(regular);
  platform::DeleteFont(bold);
}

TEST_F(FontsTest, AGameFontWinsOverTheInstalledFaceAndADamagedOneIsSkipped) {
  const std::string good = (folder_ / "square.bdf").string();
  const std::string damaged = (folder_ / "broken.ttf").string();
  ASSERT_TRUE(WriteSquareFont(good, {"IPAGothic", 16, 14, 12, 16, {'A', 0x3042 /* あ */}}));
  std::ofstream(damaged, std::ios::binary) << "\0\1\0\0garbage that is no font";
  EXPECT_FALSE(platform::AddApplicationFont(damaged));
  const platform::FontHandle before = platform::CreateFontCp932(Sjis("ＭＳ ゴシック"), 16, 400, false, 128);
  EXPECT_NE(platform::GetFontFilePath(before), good);
  ASSERT_TRUE(platform::AddApplicationFont(good));
  const platform::FontHandle font = platform::CreateFontCp932(Sjis("ＭＳ ゴシック"), 16, 400, false, 128);
  EXPECT_EQ(platform::GetFontFilePath(font), good);
  platform::GlyphMetrics gm;
  std::vector<uint8_t> rows(12 * 4);
  ASSERT_EQ(platform::GetGlyphOutline(font, 0x82A0 /* あ */, platform::kGlyphBitmap, &gm, rows.data(), 48), 48);
  EXPECT_EQ(gm.blackBoxX, 12);
  EXPECT_EQ(gm.blackBoxY, 12);
  EXPECT_EQ(gm.originX, 1);
  EXPECT_EQ(gm.originY, 12);
  EXPECT_EQ(gm.cellIncX, 16);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(rows[y * 4], 0xFF);
    EXPECT_EQ(rows[y * 4 + 1], 0xF0);
  }
  // The game's face is listed with the installed ones.
  bool listed = false;
  for (const platform::FontFaceInfo& f : platform::EnumerateFontFaces())
    listed |= f.fullName == "IPAGothic Regular" && !f.trueType;
  EXPECT_TRUE(listed);
  EXPECT_TRUE(platform::RemoveApplicationFont(good));
  const platform::FontHandle after = platform::CreateFontCp932(Sjis("ＭＳ ゴシック"), 16, 400, false, 128);
  EXPECT_NE(platform::GetFontFilePath(after), good);
  for (platform::FontHandle f : {before, font, after}) platform::DeleteFont(f);
}

TEST_F(FontsTest, InstalledFacesAreListedWithScriptAndTrueTypeFlag) {
  bool gothic = false;
  for (const platform::FontFaceInfo& f : platform::EnumerateFontFaces())
    if (f.fullName == "IPAGothic" || f.fullName == Sjis("IPAゴシック"))
      gothic = f.trueType && f.script == Sjis("日本語");
  EXPECT_TRUE(gothic);
}

// Compositions reach the main window as start, update and end messages; the
// committed text arrives as characters.
TEST(ImeTest, ScriptedCompositionPostsStartUpdateEndAndCommitsCharacters) {
  platform::ResetHeadlessWindowing();
  platform::ResetHeadlessIme();
  const auto folder = std::filesystem::temp_directory_path() / ("player-ime-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::SetInstanceLockFolder(folder.string());
  ASSERT_EQ(platform::RegisterWindowClass(
                "ime",
                [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                  return platform::DefWindowProc(w, m, wp, lp);
                },
                0),
            0);
  const platform::WindowHandle window = platform::CreateMainWindow("ime", "ime", 0, 0, 0, 0, 100, 100);
  ASSERT_NE(window, 0);
  platform::ScriptImeComposition("かん", 1);
  EXPECT_EQ(platform::GetImeComposition(), Sjis("かん"));
  EXPECT_EQ(platform::GetImeCursorBytes(), 2);
  platform::ScriptImeCandidates({"漢", "缶"}, 1);
  platform::ImeCandidateList list;
  ASSERT_TRUE(platform::GetImeCandidateList(&list));
  EXPECT_EQ(list.items, (std::vector<std::string>{Sjis("漢"), Sjis("缶")}));
  EXPECT_EQ(list.selection, 1);
  platform::ScriptImeComposition("缶", 1);
  platform::ScriptImeEndComposition(true);
  EXPECT_FALSE(platform::GetImeCandidateList(&list));
  std::vector<uint32_t> messages;
  std::string chars;
  platform::WindowMessage m;
  while (platform::PeekMessage(&m, 0, true)) {
    if (m.message == platform::kWmChar) chars += static_cast<char>(m.wParam);
    else messages.push_back(m.message);
  }
  const std::vector<uint32_t> expected = {platform::kWmImeStartComposition, platform::kWmImeComposition,
                                          platform::kWmImeNotify,           platform::kWmImeComposition,
                                          platform::kWmImeNotify,           platform::kWmImeComposition,
                                          platform::kWmImeEndComposition};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(chars, Sjis("缶"));
  // Disabled, compositions are not reported; typing goes on.
  platform::SetImeEnabled(false);
  platform::ScriptImeComposition("あ", 1);
  EXPECT_EQ(platform::GetImeComposition(), "");
  platform::InjectText("a");
  ASSERT_TRUE(platform::PeekMessage(&m, 0, true));
  EXPECT_EQ(m.message, platform::kWmChar);
  platform::ResetHeadlessIme();
  platform::ResetHeadlessWindowing();
  std::filesystem::remove_all(folder);
}

}  // namespace
