#include <gtest/gtest.h>
// After GoogleTest: Xlib defines names such as None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/Commands.h"
#include "support/DemoGame.h"
#include "support/GameOnXvfb.h"
#include "support/ScratchFolder.h"

// The notice box of a map the demo cannot load, as SDL's X11 message box
// draws it on a real X server: its Japanese text must come out in Japanese
// glyphs. That box draws with the X server's core fonts, so a server without
// a JIS X 0208 font shows no box or JIS codes in Latin letters.

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The font set SDL's X11 message box asks for, and the locale Game runs in
// here (its X locale draws kana and kanji through JIS X 0208 fonts).
constexpr char kBoxFontSet[] = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";
constexpr char kLocale[] = "C.UTF-8";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
struct FontSetFreer {
  Display* display;
  void operator()(XFontSet set) const { XFreeFontSet(display, set); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;
using FontSetHandle = std::unique_ptr<std::remove_pointer_t<XFontSet>, FontSetFreer>;

// X errors (a window gone or not yet viewable while it is read) are answered
// by the checks' results, not by Xlib's default end of the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// LC_CTYPE switched for the life of the object.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    previous_ = current != nullptr ? current : "C";
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CtypeLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  CtypeLocale(const CtypeLocale&) = delete;
  CtypeLocale& operator=(const CtypeLocale&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// A glyph as its ink: width x height, row by row, cropped to the ink; the
// first row's first ink is at (firstInk, 0).
struct Glyph {
  int width = 0;
  int height = 0;
  int firstInk = 0;
  std::vector<bool> ink;
};

// A window's or pixmap's pixels, row by row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> values;

  unsigned long At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

// The pixels of `drawable` (width x height), or none when it cannot be read.
Pixels ReadPixels(Display* display, Drawable drawable, int width, int height) {
  const ImageHandle image(XGetImage(display, drawable, 0, 0, width, height, AllPlanes, ZPixmap));
  if (image == nullptr) return {};
  Pixels pixels{width, height, {}};
  pixels.values.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.values.push_back(XGetPixel(image.get(), x, y));
  return pixels;
}

// How the X server draws `character` (UTF-8) with the box's font set in the
// box's locale. An empty glyph and the reason when it cannot.
Glyph ReferenceGlyph(Display* display, const std::string& character, std::string* reason) {
  const CtypeLocale locale(kLocale);
  if (!locale.Ok() || XSupportsLocale() == False) {
    *reason = std::string("no X locale for ") + kLocale;
    return {};
  }
  char** missing = nullptr;
  int missingCount = 0;
  char* defaultString = nullptr;
  const FontSetHandle fontSet(XCreateFontSet(display, kBoxFontSet, &missing, &missingCount, &defaultString),
                              FontSetFreer{display});
  std::string lacking;
  for (int i = 0; i < missingCount; ++i) lacking += std::string(" ") + missing[i];
  if (missing != nullptr) XFreeStringList(missing);
  if (fontSet == nullptr) {
    *reason = std::string("the X server has no font for the font set ") + kBoxFontSet + "; it lacks" + lacking;
    return {};
  }
  // Drawn white on black into a pixmap four glyphs wide and high.
  const XFontSetExtents* extents = XExtentsOfFontSet(fontSet.get());
  const int size = 4 * std::max<int>(extents->max_logical_extent.width, extents->max_logical_extent.height);
  const int screen = DefaultScreen(display);
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), size, size, DefaultDepth(display, screen));
  const GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XFillRectangle(display, pixmap, gc, 0, 0, size, size);
  XSetForeground(display, gc, WhitePixel(display, screen));
  Xutf8DrawString(display, pixmap, fontSet.get(), gc, size / 4, size / 2, character.data(),
                  static_cast<int>(character.size()));
  const Pixels drawn = ReadPixels(display, pixmap, size, size);
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  if (drawn.values.empty()) {
    *reason = "the reference glyph could not be read back";
    return {};
  }
  const unsigned long white = WhitePixel(display, screen);
  int left = size, top = size, right = -1, bottom = -1;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (drawn.At(x, y) == white) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) {
    *reason = "the font set draws nothing for " + character + "; it lacks" + lacking;
    return {};
  }
  Glyph glyph{right - left + 1, bottom - top + 1, 0, {}};
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) glyph.ink.push_back(drawn.At(x, y) == white);
  while (!glyph.ink[static_cast<size_t>(glyph.firstInk)]) ++glyph.firstInk;
  return glyph;
}

// Whether `pixels` hold the glyph: a place where its ink is all one colour
// and the rest of its box is all other colours, as drawn text with no
// smoothing is.
bool HoldsGlyph(const Pixels& pixels, const Glyph& glyph) {
  for (int top = 0; top + glyph.height <= pixels.height; ++top)
    for (int left = 0; left + glyph.width <= pixels.width; ++left) {
      const unsigned long ink = pixels.At(left + glyph.firstInk, top);
      bool matches = true;
      for (int y = 0; y < glyph.height && matches; ++y)
        for (int x = 0; x < glyph.width && matches; ++x)
          matches = (pixels.At(left + x, top + y) == ink) == glyph.ink[static_cast<size_t>(y) * glyph.width + x];
      if (matches) return true;
    }
  return false;
}

// The name of a window as a desktop shows it (UTF-8).
std::string WindowName(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return name;
}

// A viewable top-level window named `name`, or 0.
Window TopLevelWindowNamed(Display* display, const std::string& name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        WindowName(display, children[i]) == name)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A map the demo starts on, damaged so that loading it shows a notice box:
// the box's caption, and one character of its text, kana or kanji.
TEST(NoticeBoxTest, AMapNoticeBoxDrawsItsJapaneseTextInJapaneseGlyphs) {
  if (!HasProgram("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  if (!fs::exists(GameExecutable())) GTEST_SKIP() << "Game is not built";
  struct Case {
    const char* name;
    void (*damage)(const fs::path& file);
    const char* caption;
    const char* character;  // of the box's text
  };
  const Case cases[] = {
      {"missing", [](const fs::path& file) { fs::remove(file); }, "読み込みエラー", "マ"},
      {"cut to 12 bytes", [](const fs::path& file) { fs::resize_file(file, 12); }, "マップ移動エラー", "破"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path game = scratch.Path() / "game";
    WriteDemoGame(game, DemoForm::Plain);
    c.damage(game / "Data" / "MapData" / "Town.mps");
    GameOnXvfb x;
    ASSERT_TRUE(x.StartServer()) << "Xvfb did not start";
    const DisplayHandle display(XOpenDisplay(x.DisplayName().c_str()));
    ASSERT_NE(display, nullptr) << "no connection to " << x.DisplayName();
    std::string reason;
    const Glyph glyph = ReferenceGlyph(display.get(), c.character, &reason);
    ASSERT_FALSE(glyph.ink.empty()) << reason << " (scripts/install-deps.sh installs the X core fonts)";

    x.StartGame(game, {}, {std::string("LC_ALL=") + kLocale});
    const auto previousHandler = XSetErrorHandler(IgnoreXError);
    Window box = 0;
    bool shown = false;
    // Read until the box shows the glyph, for at most a minute; a Game that
    // ended shows no box any more.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!shown && Clock::now() < deadline && x.WaitForExit(0.0) < 0) {
      if (box == 0) box = TopLevelWindowNamed(display.get(), c.caption);
      if (box != 0) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display.get(), box, &attributes) != 0) {
          const Pixels pixels = ReadPixels(display.get(), box, attributes.width, attributes.height);
          shown = !pixels.values.empty() && HoldsGlyph(pixels, glyph);
        }
      }
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    XSetErrorHandler(previousHandler);
    EXPECT_NE(box, 0u) << "no box titled " << c.caption << (x.WaitForExit(0.0) >= 0 ? " before Game ended" : "");
    EXPECT_TRUE(shown) << "the box does not show " << c.character << " as the X server draws it";
  }
}

}  // namespace
