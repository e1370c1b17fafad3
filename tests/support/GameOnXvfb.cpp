/*
 * Runs the Game under a private Xvfb server and drives it from outside. StartServer launches Xvfb
 * and keeps its display name, which StartGame, Run and CloseWindow then point at. StartGame must
 * come before Window, WaitForExit and Quit, which reach the Game through game_. Window ids pass
 * between methods as xdotool's decimal text, and Capture turns an xwd dump of one into 0xRRGGBB
 * pixels through ReadXwd. Destruction ends the Game before the server it draws on.
 */
#include "support/GameOnXvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/Commands.h"
#include "support/ScratchFolder.h"

GameOnXvfb::~GameOnXvfb() {
  // Ending the Game first keeps its X server running until the Game is gone.
  game_.reset();
  // Only a positive pid is signalled, since kill() with 0 would signal the whole process group.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

bool GameOnXvfb::StartServer() {
  // StartXvfb fills server_ with the server's pid; an empty display name is taken as failure.
  display_ = StartXvfb(&server_);
  return !display_.empty();
}

void GameOnXvfb::StartGame(const std::filesystem::path& folder, const std::vector<std::string>& options,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> arguments = options;
  // The game folder is the last argument, after any options.
  arguments.push_back(folder.string());
  // The desktop's message bus library that SDL's X11 video loads keeps a
  // buffer to the end in a sanitizer build; the exit code is the Game's.
  std::vector<std::string> changes{"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                   "XDG_RUNTIME_DIR=" + folder.string(), "ASAN_OPTIONS=detect_leaks=0"};
  // The test's own entries come after these defaults, in the order GameProcess receives them.
  changes.insert(changes.end(), environment.begin(), environment.end());
  game_ = std::make_unique<GameProcess>(arguments, changes);
}

pid_t GameOnXvfb::GamePid() const { return game_ != nullptr ? game_->Pid() : -1; }

std::string GameOnXvfb::Window() {
  // Bounded, so a Game that ended early fails the test instead of hanging it.
  const std::string search = "timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(game_->Pid());
  // --sync blocks until a visible window of the Game's pid exists, or until timeout gives up after
  // 30 seconds.
  Run(search);
  // The pause lets start-up settle, since the first window found may be replaced; the second
  // search then takes the window present afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  // head keeps a single id when several windows match.
  std::string id = Run(search + " | head -n 1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

std::string GameOnXvfb::StartFocused(const std::filesystem::path& folder) {
  if (!StartServer()) return {};
  StartGame(folder);
  const std::string window = Window();
  // Focus is given only when a window was found; --sync waits until the focus change is done.
  if (!window.empty()) Run("xdotool windowfocus --sync " + window);
  return window;
}

// Each command runs in a shell with DISPLAY pointing at this object's server, e.g. "DISPLAY=:99
// xdotool search ...".
std::string GameOnXvfb::Run(const std::string& command) { return RunCommand("DISPLAY=" + display_ + " " + command); }

std::vector<uint32_t> GameOnXvfb::Capture(const std::string& window, const std::filesystem::path& scratchFile,
                                          int* width, int* height) {
  // xwd writes the dump to the scratch file, which is then read back and decoded.
  Run("xwd -silent -id " + window + " -out " + scratchFile.string());
  return ReadXwd(ScratchFolder::Read(scratchFile), width, height);
}

bool GameOnXvfb::CloseWindow(const std::string& window) {
  // A connection of its own, closed again before returning, so the object keeps no Xlib state.
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The id is parsed as decimal, the form xdotool prints; a string with no digits gives window 0.
  event.xclient.window = static_cast<::Window>(std::strtoul(window.c_str(), nullptr, 10));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // As a desktop's close button does: a WM_PROTOCOLS message carrying the WM_DELETE_WINDOW atom
  // and a CurrentTime timestamp.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // NoEventMask with propagate False delivers the event to the client that created the window.
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  // Flushing pushes the request out before the connection closes; XSendEvent's status is nonzero
  // when the event could be converted and queued.
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

int GameOnXvfb::WaitForExit(double seconds) { return game_->WaitForExit(seconds); }

// The Game gets 5 seconds to end after the quit request.
int GameOnXvfb::Quit() { return game_->Terminate(5.0); }

std::vector<uint32_t> ReadXwd(const std::string& bytes, int* width, int* height) {
  // field(i) reads the header's i-th 32-bit word, most significant byte first; a word past the end
  // reads as 0, so short input fails the checks below.
  auto field = [&](int i) -> uint32_t {
    const size_t at = static_cast<size_t>(i) * 4;
    if (at + 4 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  // Words 0, 4, 5, 7, 11, 12 and 19 of the XWD header are header size, width, height, byte order,
  // bits per pixel, bytes per line and colour-map entries.
  const uint32_t headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const uint32_t colours = field(19);
  *width = static_cast<int>(field(4));
  *height = static_cast<int>(field(5));
  // Pixels start after the header and the colour map, 12 bytes per entry: a 100-byte header with
  // 256 entries puts them at 100 + 3072 = 3172.
  const size_t start = headerSize + static_cast<size_t>(colours) * 12;
  // Only 32-bit pixels are decoded; a zero or negative size, or rows reaching past the data, give
  // an empty result.
  if (bitsPerPixel != 32 || *width <= 0 || *height <= 0 ||
      start + static_cast<size_t>(bytesPerLine) * *height > bytes.size())
    return {};
  std::vector<uint32_t> out(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) {
      const auto* p =
          reinterpret_cast<const uint8_t*>(bytes.data()) + start + static_cast<size_t>(y) * bytesPerLine + x * 4;
      // Byte order 0 is least significant byte first, so bytes 11 22 33 44 read 0x44332211 then
      // and 0x11223344 otherwise.
      const uint32_t v = byteOrder == 0 ? (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0])
                                        : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
      // The top byte is dropped, leaving 0xRRGGBB.
      out[static_cast<size_t>(y) * *width + x] = v & 0xFFFFFF;
    }
  return out;
}
