#include "console/window/window_desktop.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

// Xlib's header defines names (None, Status, Bool ...) as macros: it comes after the rest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace console {

namespace {

// The picture at 4:3, the size each whole factor is a multiple of.
constexpr int NativeWidthPx = 720;
constexpr int NativeHeightPx = 540;
constexpr int MinimumWidthPx = 320;
constexpr int MinimumHeightPx = 240;
// A frame of the usual kind (a title bar and thin borders), for a manager that does not say.
constexpr WindowFrame UsualFrame{4, 4, 28, 4};
// How long a window manager gets to answer the frame request.
constexpr int FrameAnswerMs = 250;

// The 32-bit items of a property (Xlib hands them over as longs), or none.
std::vector<long> LongsOf(::Display* display, Window window, const char* name, Atom type) {
  std::vector<long> items;
  const Atom property = XInternAtom(display, name, True);
  if (property == None) return items;
  Atom gotType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &gotType, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && gotType == type) {
    const long* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// A manager that follows the desktop conventions names a window of its own on the root.
bool ManagerRuns(::Display* display) {
  return LongsOf(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
             .size() == 1;
}

std::optional<WindowFrame> FrameOf(::Display* display, Window window) {
  const std::vector<long> extents = LongsOf(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() != 4) return std::nullopt;
  return WindowFrame{static_cast<int>(extents[0]), static_cast<int>(extents[1]),
                     static_cast<int>(extents[2]), static_cast<int>(extents[3])};
}

// The manager sets _NET_FRAME_EXTENTS on a window not yet mapped when asked to: the frame a
// normal window of this program would get.
WindowFrame AskFrame(::Display* display) {
  const Window root = DefaultRootWindow(display);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, probe, PropertyChangeMask);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FrameAnswerMs);
  std::optional<WindowFrame> frame;
  while (!frame) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event)) {
      if (event.xproperty.atom == extents) frame = FrameOf(display, probe);
      continue;
    }
    const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
    if (leftMs <= 0) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(leftMs));
  }
  XDestroyWindow(display, probe);
  return frame.value_or(UsualFrame);
}

// The window being watched, and what became of it. Xlib's handlers are the process's own,
// and there is one window.
::Display* watchedDisplay = nullptr;
Window watchedWindow = 0;
pthread_t windowThread;
std::atomic<bool> connectionLost{false};
std::atomic<bool> windowDestroyed{false};
XErrorHandler earlierErrorHandler = nullptr;

int OnXError(::Display* display, XErrorEvent* error) {
  // Another client destroyed the window: what is still asked of it fails, harmlessly, until
  // its DestroyNotify has come through and after.
  if (error->resourceid == watchedWindow || windowDestroyed) return 0;
  return earlierErrorHandler != nullptr ? earlierErrorHandler(display, error) : 0;
}

// Xlib ends the program if this returns; it does not: the window's own thread leaves
// through the program's way out (trace, screenshot, exit code), any other waits for it.
int OnConnectionLost(::Display*) {
  connectionLost = true;
  if (pthread_equal(pthread_self(), windowThread)) throw WindowConnectionLost{};
  for (;;) pause();
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

WindowPlacement PlaceWindow(const DesktopRoom& room) {
  const WindowFrame& frame = room.frame;
  const int roomWidth = room.width - frame.left - frame.right;
  const int roomHeight = room.height - frame.top - frame.bottom;
  int height = std::max(MinimumHeightPx, room.height * 85 / 100);
  int width = height * 4 / 3;
  if (width > room.width * 95 / 100) {
    width = std::max(MinimumWidthPx, room.width * 95 / 100);
    height = width * 3 / 4;
  }
  if (width > roomWidth || height > roomHeight) {
    const int factor = std::min(roomWidth / NativeWidthPx, roomHeight / NativeHeightPx);
    if (factor >= 1) {
      width = NativeWidthPx * factor;
      height = NativeHeightPx * factor;
    } else {
      height = std::max(MinimumHeightPx, std::min(roomHeight, roomWidth * 3 / 4));
      width = height * 4 / 3;
    }
  }
  const int outerWidth = width + frame.left + frame.right;
  const int outerHeight = height + frame.top + frame.bottom;
  return {room.x + std::max(0, (room.width - outerWidth) / 2),
          room.y + std::max(0, (room.height - outerHeight) / 2), width, height};
}

std::optional<DesktopRoom> AskDesktopRoom() {
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  DesktopRoom room{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), {}};
  const Window root = DefaultRootWindow(display);
  // Four numbers a desktop: x, y, width, height.
  const std::vector<long> areas = LongsOf(display, root, "_NET_WORKAREA", XA_CARDINAL);
  const std::vector<long> current = LongsOf(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  const std::size_t desktop = current.size() == 1 ? static_cast<std::size_t>(current[0]) : 0;
  if (areas.size() >= 4 * (desktop + 1) && areas[4 * desktop + 2] > 0 &&
      areas[4 * desktop + 3] > 0) {
    room.x = static_cast<int>(areas[4 * desktop]);
    room.y = static_cast<int>(areas[4 * desktop + 1]);
    room.width = static_cast<int>(areas[4 * desktop + 2]);
    room.height = static_cast<int>(areas[4 * desktop + 3]);
  }
  if (ManagerRuns(display)) room.frame = AskFrame(display);
  XCloseDisplay(display);
  return room;
}

WindowPlacement OpeningPlacement(bool x11) {
  if (x11) {
    if (const std::optional<DesktopRoom> room = AskDesktopRoom()) return PlaceWindow(*room);
  }
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  WindowPlacement placement = PlaceWindow({usable.x, usable.y, usable.w, usable.h, {}});
  placement.frameX = placement.frameY = SDL_WINDOWPOS_CENTERED;
  return placement;
}

void SetWindowIcon(SDL_Window* window, std::span<const std::uint8_t> rgb, int sizePx) {
  if (sizePx <= 0 || rgb.size() != static_cast<std::size_t>(sizePx * sizePx * 3)) return;
  // SDL only reads the pixels, to convert them into a copy of its own.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgb.data()), sizePx, sizePx, 24, sizePx * 3, SDL_PIXELFORMAT_RGB24);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  // On anything but X11, SDL's own full screen is trusted.
  if (!X11Info(window, info)) return true;
  return ManagerRuns(info.info.x11.display);
}

bool WatchWindowConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return false;
  watchedDisplay = info.info.x11.display;
  watchedWindow = info.info.x11.window;
  windowThread = pthread_self();
  earlierErrorHandler = XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnConnectionLost);
  // The window's own X events, DestroyNotify among them, come through SDL as such.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

bool WindowTakenAway() {
  return connectionLost || windowDestroyed;
}

bool WindowWasDestroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& xevent = event.syswm.msg->msg.x11.event;
  if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == watchedWindow) {
    windowDestroyed = true;
  }
  return windowDestroyed;
}

}  // namespace console
