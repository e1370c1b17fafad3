#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/GameText.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Window.h"
#include "shell/GameIni.h"
#include "shell/GameSystem.h"
#include "shell/NoticeBox.h"
#include "shell/Startup.h"
#include "support/SampleGame.h"
#include "support/ScratchFolder.h"

namespace {

// The sample game without the map it starts on: the first frame cannot
// enter it, and the run is a failure, with a window or without one. The
// shutdown is the usual one all the same.
class MapFailureExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadlessWindowing();
    // A lock of our own: test programs running beside this one are no second copy.
    platform::SetInstanceLockFolder(folder.Path().string());
    platform::ClearRecordedMessageBoxes();
    ClearRecordedNotices();
    WriteSampleGame(folder.Path());
    options.gameFolder = folder.Path().string();
    options.frames = 5;
  }
  void TearDown() override { platform::ResetHeadlessWindowing(); }

  ScratchFolder folder{true};
  GameOptions options;
};

TEST_F(MapFailureExitTest, AStartMapThatCannotBeLoadedEndsTheRunWithExitCode1) {
  const std::filesystem::path map = folder.Path() / "Data" / "MapData" / "Field.mps";
  ASSERT_TRUE(std::filesystem::exists(map));
  std::filesystem::remove(map);
  for (const bool headless : {true, false}) {
    SCOPED_TRACE(headless ? "headless" : "with a window");
    platform::ClearRecordedMessageBoxes();
    std::filesystem::remove(folder.Path() / "Game.ini");
    options.headless = headless;
    EXPECT_EQ(GameMain(options), 1);
    EXPECT_EQ(gGameSystem.runState, -1);
    const std::vector<platform::RecordedMessageBox> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, Cp932Text("読み込みエラー"));
    GameIniValues values;
    ASSERT_EQ(ReadGameIni(values), 1);
    EXPECT_EQ(values.start, 0);
  }
  // The failure is the run's own: the next run with the map there ends well.
  WriteSampleGame(folder.Path());
  platform::ClearRecordedMessageBoxes();
  options.headless = true;
  EXPECT_EQ(GameMain(options), 0);
  EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
