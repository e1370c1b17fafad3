#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gamedata/GlobalObjects.h"
#include "gamedata/SaveManager.h"
#include "media/PublicFunctions.h"
#include "platform/input/Input.h"
#include "platform/window/Window.h"
#include "shell/Frame.h"
#include "shell/FrameControls.h"
#include "shell/PlayerInput.h"
#include "shell/Startup.h"
#include "support/Commands.h"
#include "support/DemoGame.h"
#include "support/GameOnXvfb.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

GameOptions HeadlessOptions(const fs::path& game) {
  GameOptions options;
  options.gameFolder = game.string();
  options.headless = true;
  return options;
}

// The demo game in `game`, with the save its cave makes in slot 1: the tour
// played live on the headless backend (a replay saves nothing) until the
// save is there.
bool WriteDemoWithCaveSave(const ScratchFolder& folder, const fs::path& game) {
  platform::ResetHeadlessWindowing();
  platform::SetInstanceLockFolder(folder.Path().string());
  platform::ClearScriptedInput();
  WriteDemoGame(game, DemoForm::Plain);
  GameSession session;
  if (StartGame(HeadlessOptions(game), session) != 1) return false;
  const std::pair<int, int> keys[] = {
      {kDemoDown, platform::kDikDown}, {kDemoRight, platform::kDikRight}, {kDemoConfirm, platform::kDikZ}};
  const fs::path save = game / "Save" / "SaveData01.sav";
  for (const auto& [frames, value] : DemoTour()) {
    for (const auto& [bit, scanCode] : keys) platform::SetScriptedKey(scanCode, (value & bit) != 0);
    for (int frame = 0; frame < frames && !fs::exists(save); ++frame) RunHeadlessPass(session);
  }
  ShutDownGame(session);
  platform::ClearScriptedInput();
  platform::ResetHeadlessWindowing();
  return fs::exists(save);
}

// The work of each moment at which the game changes its window or itself
// wholesale: F4 three times (the desktop's fit, half size, 1x again), F12's
// restart, and the save of slot 1 loaded with the frame that enters it.
struct Moment {
  const char* name;
  void (*run)(GameSession& session);
};
const Moment kMoments[] = {
    {"F4 three times",
     [](GameSession&) {
       for (int i = 0; i < 3; ++i) {
         gInput = InputState{};
         gInput.f4Pressed = 1;
         HandleFunctionKeys(0);
       }
       gInput = InputState{};
     }},
    {"the restart", [](GameSession&) { RestartGame(false); }},
    {"a load",
     [](GameSession& session) {
       ASSERT_TRUE(gSaveManager.ReadSaveFile(1, true, false, "Save\\SaveData"));
       RunFrame(session.scene);
     }},
};

// A close request that comes while one of those moments runs, or that the
// message loop has seen just before it, is neither dropped nor undone by
// it: the next message pass still reports the window gone, and the game
// ends there.
TEST(CloseRequestTest, ACloseBeforeOrDuringAResizeARestartOrALoadIsKept) {
  ScratchFolder folder(true);
  const fs::path game = folder.Path() / "game";
  ASSERT_TRUE(WriteDemoWithCaveSave(folder, game));
  for (const Moment& moment : kMoments) {
    for (const bool seenBefore : {false, true}) {
      SCOPED_TRACE(std::string(moment.name) + (seenBefore ? ", the close seen before" : ", the close pending"));
      platform::ResetHeadlessWindowing();
      GameSession session;
      ASSERT_EQ(StartGame(HeadlessOptions(game), session), 1);
      ASSERT_TRUE(RunHeadlessPass(session));
      platform::InjectCloseRequest();
      if (seenBefore) {
        ASSERT_NE(RunMessageLoopRound(), 0);
      }
      moment.run(session);
      EXPECT_NE(RunMessageLoopRound(), 0);
      EXPECT_FALSE(RunHeadlessPass(session));
      ShutDownGame(session);
    }
  }
  platform::ResetHeadlessWindowing();
}

// Whether a screen shows the loaded cave: none of the town's grass (the
// title lies over the town) and the frame picture the cave keeps.
bool ShowsTheCave(const std::vector<uint32_t>& pixels, int width) {
  if (pixels.empty() || width <= 0) return false;
  size_t grass = 0, frame = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int x = static_cast<int>(i % static_cast<size_t>(width)),
              y = static_cast<int>(i / static_cast<size_t>(width));
    if (pixels[i] == DemoTileColor(kDemoGrassCell, x % 32, y % 32)) ++grass;
    if (pixels[i] == kDemoFrameBorder) ++frame;
  }
  return grass == 0 && frame > 1000;
}

// Under a real X server, with the SDL window and keys typed into it: F4
// three times, a new game, F12 back to the title and the save loaded there;
// a close request (as a desktop's close button sends) some seconds after the
// load ends Game with exit code 0.
TEST(CloseRequestTest, InARealWindowACloseAfterResizesTheRestartAndALoadEndsGame) {
  if (!HasProgram("Xvfb") || !HasProgram("xdotool") || !HasProgram("xwd"))
    GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
  if (!fs::exists(GameExecutable())) GTEST_SKIP() << "Game is not built";
  ScratchFolder folder(true);
  const fs::path game = folder.Path() / "game";
  ASSERT_TRUE(WriteDemoWithCaveSave(folder, game));
  GameOnXvfb x;
  const std::string window = x.StartFocused(game);
  ASSERT_FALSE(window.empty()) << "Xvfb or the Game window did not start";
  const auto type = [&](const char* key) {
    x.Run(std::string("xdotool keydown --window ") + window + " " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.Run(std::string("xdotool keyup --window ") + window + " " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  };
  // Waits (bounded, so a game that went wrong fails instead of hanging)
  // until `done` holds.
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int tries = 0; tries < 300; ++tries) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  const auto size = [&] { return x.Run("xdotool getwindowgeometry --shell " + window); };
  const std::string sizes[] = {"", "WIDTH=320\nHEIGHT=240\n", "WIDTH=640\nHEIGHT=480\n"};
  for (const std::string& expected : sizes) {
    const std::string before = size();
    type("F4");
    EXPECT_TRUE(waitFor([&] {
      const std::string now = size();
      return expected.empty() ? now != before : now.find(expected) != std::string::npos;
    })) << size();
  }
  type("z");
  type("F12");
  type("Down");
  type("z");
  const fs::path shot = folder.Path() / "screen.xwd";
  EXPECT_TRUE(waitFor([&] {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = x.Capture(window, shot, &w, &h);
    return ShowsTheCave(pixels, w);
  })) << "the loaded cave never showed";
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(x.WaitForExit(0.0), -1) << "Game ended before the close";
  ASSERT_TRUE(x.CloseWindow(window));
  EXPECT_EQ(x.WaitForExit(30.0), 0);
}

}  // namespace
