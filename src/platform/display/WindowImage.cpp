/*
 * Holds one 32-bit top-down DIB the size of one window's client area as that window's drawing
 * surface. GetWindowDc selects the DIB into a new memory context. ReleaseWindowDc deletes that
 * context and, off the headless backend, uploads the pixels to a streaming texture on an SDL
 * software renderer and presents them. Only one window's image is kept: another window or a new
 * client size replaces the DIB. The renderer is rebuilt when the SDL window changes, and the
 * texture when the image size changes. ForgetWindowImage frees all of it.
 */
#include "platform/display/WindowImage.h"

#include <SDL.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/window/WindowSdl.h"

namespace platform {
namespace {

// window, dib and size describe the image. renderer and texture belong to sdlWindow, and
// textureWidth and textureHeight record the size the texture was made at.
struct WindowImageState {
  WindowHandle window = 0;
  DibHandle dib = 0;
  int width = 0;
  int height = 0;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  void* sdlWindow = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
};
WindowImageState gImage;

// The texture is destroyed before its renderer. Clearing sdlWindow makes the next ShowOnSdl build
// a new renderer.
void DropTexture() {
  if (gImage.texture != nullptr) SDL_DestroyTexture(gImage.texture);
  if (gImage.renderer != nullptr) SDL_DestroyRenderer(gImage.renderer);
  gImage.texture = nullptr;
  gImage.renderer = nullptr;
  gImage.sdlWindow = nullptr;
  gImage.textureWidth = gImage.textureHeight = 0;
}

// Keeps the image at the client size; a new size starts black.
bool EnsureImage(WindowHandle window) {
  WindowRect client;
  if (!IsWindow(window) || GetClientRect(window, &client) != 0) return false;
  // A client area of zero size, such as a minimised window, still gets a 1x1 image.
  const int w = client.Width() > 0 ? client.Width() : 1;
  const int h = client.Height() > 0 ? client.Height() : 1;
  // The same window at the same size keeps its DIB and pixels.
  if (gImage.dib != 0 && gImage.window == window && gImage.width == w && gImage.height == h) return true;
  if (gImage.dib != 0) DeleteDib(gImage.dib);
  BitmapInfo info{};
  info.header.size = 40;
  info.header.width = w;
  // A negative height makes the rows top-down, as the texture upload expects.
  info.header.height = -h;
  info.header.planes = 1;
  info.header.bitCount = 32;
  info.header.compression = kBitmapBitFields;
  // Red, green and blue masks that match the byte layout of SDL_PIXELFORMAT_RGB888, so the rows
  // upload without conversion.
  info.colors[0] = 0xFF0000;
  info.colors[1] = 0xFF00;
  info.colors[2] = 0xFF;
  void* bits = nullptr;
  gImage.dib = CreateDibSection(&info, &bits);
  gImage.window = window;
  gImage.width = w;
  gImage.height = h;
  // On failure dib stays 0, so the check above fails and the next call tries again.
  return gImage.dib != 0;
}

// Shows the image in the SDL window: the largest whole factor that fits the
// drawable area, centred (letterboxed in full screen).
void ShowOnSdl() {
  void* native = sdlwindow::NativeWindow();
  if (native == nullptr) return;
  SDL_Window* window = static_cast<SDL_Window*>(native);
  // A different native window needs a renderer of its own.
  if (gImage.sdlWindow != native) {
    DropTexture();
    // The window's framebuffer stays a plain X image: an accelerated one would make a GLX context current on
    // this thread, which the OpenGL path's own EGL context cannot share.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    gImage.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (gImage.renderer == nullptr) return;
    gImage.sdlWindow = native;
  }
  // A resized image needs a texture of the new size.
  if (gImage.texture == nullptr || gImage.textureWidth != gImage.width || gImage.textureHeight != gImage.height) {
    if (gImage.texture != nullptr) SDL_DestroyTexture(gImage.texture);
    gImage.texture = SDL_CreateTexture(gImage.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       gImage.width, gImage.height);
    if (gImage.texture == nullptr) return;
    gImage.textureWidth = gImage.width;
    gImage.textureHeight = gImage.height;
  }
  DibDescription d{};
  if (DescribeDib(gImage.dib, &d) == 0) return;
  SDL_UpdateTexture(gImage.texture, nullptr, d.bits, d.pitch);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(gImage.renderer, &outW, &outH);
  // The destination is the image scaled by the fit's whole factor, placed at its left and top.
  const sdlwindow::PictureFit fit = sdlwindow::FitPicture(outW, outH, gImage.width, gImage.height);
  SDL_Rect dest{fit.left, fit.top, fit.factor * gImage.width, fit.factor * gImage.height};
  // Clearing to black first makes the bars around the picture black.
  SDL_SetRenderDrawColor(gImage.renderer, 0, 0, 0, 255);
  SDL_RenderClear(gImage.renderer);
  SDL_RenderCopy(gImage.renderer, gImage.texture, nullptr, &dest);
  SDL_RenderPresent(gImage.renderer);
}

}  // namespace

DisplayContext GetWindowDc(WindowHandle window) {
  // Returns 0 when the window is gone or the DIB could not be made. The context goes back through
  // ReleaseWindowDc.
  if (!EnsureImage(window)) return 0;
  DisplayContext context = CreateMemoryContext();
  SelectDib(context, gImage.dib);
  return context;
}

int ReleaseWindowDc(WindowHandle window, DisplayContext context) {
  if (DeleteMemoryContext(context) == 0) return 0;
  // Only the window that owns the image is presented, and never on the headless backend.
  if (!IsHeadless() && window == gImage.window && gImage.dib != 0) ShowOnSdl();
  return 1;
}

int DescribeWindowImage(WindowHandle window, DibDescription* out) {
  // Only the window the image was made for has one.
  if (gImage.dib == 0 || window != gImage.window) return 0;
  return DescribeDib(gImage.dib, out);
}

int ReadWindowImageBits(WindowHandle window, int width, int height, void* bits, const BitmapInfo* info) {
  // This may first create or resize the image.
  if (!EnsureImage(window)) return 0;
  return GetDibBits(gImage.dib, width, height, bits, info);
}

void ForgetWindowImage() {
  DropTexture();
  if (gImage.dib != 0) DeleteDib(gImage.dib);
  // All fields return to their defaults once the SDL objects and the DIB are freed.
  gImage = WindowImageState{};
}

}  // namespace platform
