// The pads are SDL's virtual joysticks, attached and held from here.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "SystemFixture.h"
#include "media/system/InputDevices.h"
#include "media/system/KeyInput.h"
#include "media/system/PublicInput.h"
#include "platform/Backend.h"

namespace {

// The devices and the clipboard on the sdl backend, under SDL's dummy video
// driver: nothing is held, and the clipboard round-trips CP932 text.
class InputSdl : public SystemTest {
 protected:
  void TearDown() override {
    SystemTest::TearDown();
    platform::SetBackend(platform::Backend::Headless);
    platform::ResetHeadlessWindowing();
    gInputDevices = InputDeviceState{};
  }
};

// A pad of two axes and four buttons, attached while the object lives.
class VirtualPad {
 public:
  VirtualPad() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    joystick_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool Attached() const { return joystick_ != nullptr; }
  void Hold(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  void Tilt(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
  void Unplug() {
    if (joystick_ == nullptr) return;
    // Device indexes move as pads come and go; the instance stays.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
};

// The library on the sdl backend under the dummy video driver, whose window
// never has the keyboard focus, with pads plugged in before it starts. The
// test keeps SDL's joysticks up meanwhile, so that its virtual pads outlive
// a restart of input.
class PadsSdl : public InputSdl {
 protected:
  void SetUp() override {
    InputSdl::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetBackend(platform::Backend::Sdl);
    gInputDevices = InputDeviceState{};
    joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    ASSERT_TRUE(joysticks_) << SDL_GetError();
  }
  void TearDown() override {
    InputSdl::TearDown();
    if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  void Start() {
    SetRunWhileInactive(1);
    ChangeWindowMode(1);
    ASSERT_EQ(StartMediaLibrary(), 0);
    ASSERT_EQ(gInputDevices.directInput, 1);
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr) << "the window has the focus";
  }
  // Reads a millisecond apart, so that none is skipped as a repeat of the
  // one before: enough for the pad's state to settle.
  static int SettledPadButtons(int input) {
    int buttons = 0;
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      buttons = GetPadButtons(input);
    }
    return buttons;
  }
  bool joysticks_ = false;
};

// Held buttons and directions read whether the window has the focus or not.
TEST_F(PadsSdl, APadHeldWithoutTheFocusReadsWhatIsHeld) {
  VirtualPad pad;
  ASSERT_TRUE(pad.Attached()) << SDL_GetError();
  pad.Hold(0, true);
  pad.Hold(3, true);
  pad.Tilt(1, -32768);  // up
  Start();
  ASSERT_EQ(gInputDevices.padCount, 1);
  EXPECT_EQ(SettledPadButtons(1), 8 | 0x10 | 0x80);
  pad.Hold(3, false);
  pad.Tilt(1, 0);
  pad.Tilt(0, 32767);  // right
  EXPECT_EQ(SettledPadButtons(1), 4 | 0x10);
}

// A pad unplugged while a button and a direction are held reads nothing
// from then on, alone or merged with the keyboard, and no longer counts as
// input; another pad plugged in meanwhile is read once input restarts.
TEST_F(PadsSdl, APadUnpluggedWhileHeldReadsNothingHeld) {
  VirtualPad held;
  ASSERT_TRUE(held.Attached()) << SDL_GetError();
  held.Hold(0, true);
  held.Tilt(0, 32767);
  Start();
  ASSERT_EQ(gInputDevices.padCount, 1);
  ASSERT_EQ(SettledPadButtons(1), 0x14);
  EXPECT_EQ(CheckAnyInput(1), -1);

  held.Unplug();
  EXPECT_EQ(SettledPadButtons(1), 0);
  EXPECT_EQ(GetPadButtons(0x1001), 0);
  EXPECT_EQ(CheckAnyInput(1), 0);

  VirtualPad second;
  ASSERT_TRUE(second.Attached()) << SDL_GetError();
  second.Hold(1, true);
  EXPECT_EQ(SettledPadButtons(1), 0);
  EndInputDevices();
  ASSERT_EQ(StartInputDevices(), 0);
  ASSERT_EQ(gInputDevices.padCount, 1);
  EXPECT_EQ(SettledPadButtons(1), 0x20);
}

TEST_F(InputSdl, DevicesReadNothingHeldAndTheClipboardRoundTrips) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::SetBackend(platform::Backend::Sdl);
  gInputDevices = InputDeviceState{};
  SetRunWhileInactive(1);
  ChangeWindowMode(1);
  ASSERT_EQ(StartMediaLibrary(), 0);
  EXPECT_EQ(gInputDevices.directInput, 1);

  char snapshot[256];
  ASSERT_EQ(GetKeyboardSnapshot(snapshot), 0);
  for (int code = 0; code < 256; ++code) ASSERT_EQ(snapshot[code], 0) << code;
  EXPECT_EQ(GetPadButtons(0x1001), 0);
  EXPECT_EQ(GetMouseButtons(), 0);

  const std::string text = Sjis("漢字かな abc");
  ASSERT_EQ(WriteClipboardText(text.c_str()), 0);
  int size = ReadClipboardText(nullptr);
  ASSERT_EQ(size, static_cast<int>(text.size()) + 2);
  std::string back(static_cast<size_t>(size), '\0');
  ASSERT_EQ(ReadClipboardText(back.data()), 0);
  EXPECT_EQ(std::string(back.c_str()), text);

  EXPECT_EQ(EndMediaLibrary(), 0);
  EXPECT_EQ(gInputDevices.directInput, 0);
}

}  // namespace
