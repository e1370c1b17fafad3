#pragma once

#include <cstdint>
#include <string>

namespace platform {
// A move or resize the user made (sdl backend), in client coordinates; sends
// WM_MOVE / WM_SIZE for what really changed.
void NoteWindowMovedByUser(int clientX, int clientY, int width, int height);
}  // namespace platform

// The sdl backend of the window facility; only Window.cpp calls these.
namespace platform::sdlwindow {

// `openGl`: whether the gpu will present into the window.
bool Create(const std::string& utf8Title, bool fullScreen, bool visible, int x, int y, int width, int height,
            bool openGl);
// Why the video or the last window did not start; empty when they did.
std::string Failure();
void Destroy();
// The SDL_Window, for the display facility's presentation; null when none.
void* NativeWindow();
// How a picture of width x height shows in a drawable of outWidth x
// outHeight pixels: scaled by the largest whole factor that fits (at least
// 1), centred. The window image and the gpu present so, and the pointer is
// read and put through it.
struct PictureFit {
  int factor = 1;
  int left = 0, top = 0;
};
PictureFit FitPicture(int outWidth, int outHeight, int width, int height);
void SetTitle(const std::string& utf8Title);
void Show(bool minimize);
void SetFullScreen(bool fullScreen);
void SetGeometry(int x, int y, int width, int height);
void Raise();
// Turns pending SDL events into injected events.
void PumpEvents();
void ShowCursor(bool show);
bool GetGlobalMouse(int* x, int* y);
// Where the pointer is over the window, as a point of the client area
// (clientWidth x clientHeight) the window shows as FitPicture places it.
// False while the pointer is elsewhere.
bool PointerInClient(int clientWidth, int clientHeight, int* x, int* y);
// Puts the pointer over a point of the client area shown as above.
void WarpMouse(int x, int y, int clientWidth, int clientHeight);
void DesktopMode(int* width, int* height, int* bits);
void SetScreenSaver(bool active);

}  // namespace platform::sdlwindow
