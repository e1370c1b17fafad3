#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gamedata/CommonEvent.h"
#include "support/CommandListBuilder.h"
#include "support/Commands.h"
#include "support/GameOnXvfb.h"
#include "support/MapFileWriters.h"
#include "support/SampleGame.h"
#include "support/ScrambledFileWriter.h"
#include "support/ScratchFolder.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Where the choice window stands (system values 3 and 4: its frame's centre
// and top), clear of the middle of the screen, where the pointer starts.
constexpr int kChoiceCentreX = 160;
constexpr int kChoiceTop = 40;
constexpr const char* kReportFile = "pointer.txt";

// The sample game with common events of its own: an automatic one that lets
// the windows follow the mouse (system value 73) and opens a choice of three
// lines, which stays open; and a parallel one that writes, every frame, the
// mouse position the game read (system values 71 and 72), the choice's
// cursor line (system value 20) and a frame count to kReportFile.
void WritePointerGame(const std::filesystem::path& folder) {
  WriteSampleGame(folder);
  std::vector<CommonEvent> events(2);
  events[0].name = "Choice";
  events[0].triggerFlags = 0x21;  // automatic while V[0] = 0
  events[0].conditionId = 2000000;
  events[0].conditionValue = 0;
  events[0].commands = CommandListBuilder()
                           .Add(121, {9000073, 1, 0, 0x0C})
                           .Add(121, {9000003, kChoiceCentreX, 0, 0x0C})
                           .Add(121, {9000004, kChoiceTop, 0, 0x0C})
                           .Add(102, {0x03}, {"One", "Two", "Three"})
                           .Build();
  events[1].name = "Report";
  events[1].triggerFlags = 0x23;  // parallel, always
  // Its own variables 0-3 (15,000,000 + event x 100 + n): the game's
  // variable sets are the sample's, which has none.
  const auto own = [](int n) { return 15000100 + n; };
  events[1].commands = CommandListBuilder()
                           .Add(121, {own(0), 9000071, 0, 0x08})
                           .Add(121, {own(1), 9000072, 0, 0x08})
                           .Add(121, {own(2), 9000020, 0, 0x08})
                           .Add(121, {own(3), 1, 0, 0x0C | 0x100})  // += 1
                           .Add(122, {3000000, 0x0000, 0}, {"\\cself[0] \\cself[1] \\cself[2] \\cself[3] ."})
                           .Add(122, {3000000, 0x0600, 0}, {kReportFile})
                           .Build();
  WriteFileBytes(folder / "Data" / "BasicData" / "CommonEvent.dat", CommonEventDataImage(events));
}

// One frame's report: the mouse position the game read, the choice's cursor
// line and the frame.
struct Report {
  int x = 0, y = 0, line = -1, frame = 0;
};

// The Game on an X server, and where the pointer goes over its window.
class PointerOnWindow {
 public:
  PointerOnWindow(GameOnXvfb& x, std::string window, std::filesystem::path report)
      : x_(x), window_(std::move(window)), report_(std::move(report)) {}

  // The client area's size (the window has no frame of its own).
  bool Size(int* width, int* height) {
    const std::string shell = x_.Run("xdotool getwindowgeometry --shell " + window_);
    const size_t w = shell.find("WIDTH="), h = shell.find("HEIGHT=");
    if (w == std::string::npos || h == std::string::npos) return false;
    *width = std::atoi(shell.c_str() + w + 6);
    *height = std::atoi(shell.c_str() + h + 7);
    return true;
  }

  // Moves the pointer to (x, y) of the window and waits until the game has
  // read a position that `expected` accepts and kept it a few frames, so
  // that what the choice window did with it is reported too; at most half a
  // minute. The move is made again now and then, in case the window was
  // still moving.
  template <typename Accept>
  std::optional<Report> Point(int x, int y, const Accept& expected) {
    const std::string move =
        "xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y);
    const auto deadline = steady_clock::now() + seconds(30);
    auto nextMove = steady_clock::now();
    int firstFrame = -1;  // of the reports that show an accepted position
    last_.reset();
    while (steady_clock::now() < deadline) {
      if (steady_clock::now() >= nextMove) {
        x_.Run(move);
        nextMove = steady_clock::now() + milliseconds(500);
      }
      if (const std::optional<Report> report = Read()) {
        last_ = report;
        if (!expected(report->x, report->y)) {
          firstFrame = -1;
        } else if (firstFrame < 0) {
          firstFrame = report->frame;
        } else if (report->frame >= firstFrame + 2) {
          return report;
        }
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return std::nullopt;
  }

  // What the game read last, for a Point that found no position it accepts.
  std::string Last() const {
    return last_ ? std::to_string(last_->x) + "," + std::to_string(last_->y) : std::string("nothing");
  }

 private:
  // The game's last report, when it is whole (it is written anew every
  // frame).
  std::optional<Report> Read() const {
    const std::string text = ScratchFolder::Read(report_);
    Report r;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d %d %d %d %c", &r.x, &r.y, &r.line, &r.frame, &end) != 5 || end != '.')
      return std::nullopt;
    return r;
  }

  GameOnXvfb& x_;
  std::string window_;
  std::filesystem::path report_;
  std::optional<Report> last_;
};

std::string At(int x, int y) { return "pointer at " + std::to_string(x) + "," + std::to_string(y); }

// Under a real X server the pointer is moved with xdotool (as by any program
// that moves it through XTest, which sends no raw pointer events): the
// game's mouse position follows it over the window, at the window's first
// size and at its second (F4, about twice as large); with windows that
// follow the mouse, the choice's cursor goes to the line under the pointer,
// line after line. In full screen, where the picture is shown scaled and
// centred, the pointer reads as the point of the picture under it.
TEST(MouseWindowTest, TheGamesMousePositionFollowsThePointerAndTheChoiceCursorTheHoveredLine) {
  if (!HasProgram("Xvfb") || !HasProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  if (!std::filesystem::exists(GameExecutable())) GTEST_SKIP() << "Game is not built";
  ScratchFolder folder;
  const auto game = folder.Path() / "game";
  std::filesystem::create_directories(game);
  WritePointerGame(game);

  {
    GameOnXvfb x;
    const std::string window = x.StartFocused(game);
    ASSERT_FALSE(window.empty()) << "Xvfb or the Game window did not start";
    PointerOnWindow pointer(x, window, game / kReportFile);

    // The first size: one pixel of the window is one of the game's.
    const int atFirstSize[][2] = {{100, 400}, {600, 30}, {5, 470}};
    for (const auto& p : atFirstSize) {
      const auto at = [&](int gx, int gy) { return gx == p[0] && gy == p[1]; };
      ASSERT_TRUE(pointer.Point(p[0], p[1], at)) << At(p[0], p[1]) << ", the game read " << pointer.Last();
    }

    // Down the choice's middle, from above its frame to below it: the cursor
    // starts on the first line and goes to each line in turn.
    std::vector<int> lines;
    for (int y = kChoiceTop - 8; y <= kChoiceTop + 160; y += 6) {
      const auto at = [&](int gx, int gy) { return gx == kChoiceCentreX && gy == y; };
      const std::optional<Report> report = pointer.Point(kChoiceCentreX, y, at);
      ASSERT_TRUE(report) << At(kChoiceCentreX, y) << ", the game read " << pointer.Last();
      if (lines.empty() || lines.back() != report->line) lines.push_back(report->line);
    }
    EXPECT_EQ(lines, (std::vector<int>{0, 1, 2}));

    // The second size: F4 held until the window has grown.
    int width = 0, height = 0;
    x.Run("xdotool keydown F4");
    const auto deadline = steady_clock::now() + seconds(30);
    while (pointer.Size(&width, &height) && width == 640 && steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(50));
    x.Run("xdotool keyup F4");
    ASSERT_GT(width, 1200) << "the window did not grow";
    // The game divides by its window scale, known here only through the
    // width (640 x scale, cut to a pixel), and adds one as at any scale but
    // 1: either neighbour of the quotient will do.
    const int atSecondSize[][2] = {{1000, 800}, {300, 100}};
    for (const auto& p : atSecondSize) {
      const int ex = p[0] * 640 / width + 1, ey = p[1] * 640 / width + 1;
      const auto near = [&](int gx, int gy) { return std::abs(gx - ex) <= 1 && std::abs(gy - ey) <= 1; };
      ASSERT_TRUE(pointer.Point(p[0], p[1], near))
          << At(p[0], p[1]) << " of " << width << "x" << height << ", the game read " << pointer.Last();
    }
    EXPECT_EQ(x.Quit(), 0);
  }

  // Full screen: the picture shows twice as large, 32 rows down from the
  // screen's top (SDL's full screen is the whole 1280 x 1024 screen; without
  // a window manager the X window keeps its place at the corner and its
  // first size, which shows that corner of it). The band above the picture
  // reads as the rows above the game's, which it takes as -10 at most.
  folder.Write("game/Game.ini", "WindowModeFlag=0\r\n");
  std::filesystem::remove(game / kReportFile);
  GameOnXvfb x;
  const std::string window = x.StartFocused(game);
  ASSERT_FALSE(window.empty()) << "Xvfb or the Game window did not start";
  PointerOnWindow pointer(x, window, game / kReportFile);
  const int inFullScreen[][4] = {{200, 132, 100, 50}, {631, 471, 315, 219}, {100, 10, 50, -10}};
  for (const auto& p : inFullScreen) {
    const auto at = [&](int gx, int gy) { return gx == p[2] && gy == p[3]; };
    ASSERT_TRUE(pointer.Point(p[0], p[1], at)) << At(p[0], p[1]) << ", the game read " << pointer.Last();
  }
  EXPECT_EQ(x.Quit(), 0);
}

}  // namespace
