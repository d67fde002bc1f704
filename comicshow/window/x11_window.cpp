#include "comicshow/window/x11_window.h"

#include <SDL_syswm.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "comicshow/machine/machine.h"
#include "comicshow/window/window_fit.h"

namespace comicshow {

namespace {

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Title bar and borders as most managers draw them, for one that does not say.
constexpr Frame GuessedFrame{4, 4, 28, 4};
constexpr auto FrameWait = std::chrono::milliseconds(250);

bool ReadFrame(::Display* display, Window window, Atom extents, Frame& frame) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type,
                                        &format, &count, &remaining, &data);
  const bool got = status == Success && type == XA_CARDINAL && format == 32 && count == 4;
  if (got) {
    // Format 32 comes as longs, whatever their size.
    const long* sides = reinterpret_cast<const long*>(data);
    frame = {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
             static_cast<int>(sides[3])};
  }
  if (data) XFree(data);
  return got;
}

// The manager answers _NET_REQUEST_FRAME_EXTENTS, sent for the unmapped window
// itself, by setting _NET_FRAME_EXTENTS on it.
Frame AskFrame(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info) || !HasWindowManager(window)) return {};
  ::Display* display = info.info.x11.display;
  const Window own = info.info.x11.window;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent ask{};
  ask.xclient.type = ClientMessage;
  ask.xclient.window = own;
  ask.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  ask.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &ask);
  XFlush(display);
  Frame frame;
  const auto giveUp = std::chrono::steady_clock::now() + FrameWait;
  while (!ReadFrame(display, own, extents, frame)) {
    if (std::chrono::steady_clock::now() >= giveUp) return GuessedFrame;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return frame;
}

// The one window, and what became of its connection.
Window shownWindow = 0;
pthread_t showThread;
std::atomic<bool> lost{false};
std::atomic<bool> destroyed{false};
XErrorHandler formerErrorHandler = nullptr;

int IgnoreErrorsAboutGoneWindow(::Display* display, XErrorEvent* error) {
  // Requests about a window another client destroyed fail until its
  // DestroyNotify has come through: harmless.
  if (destroyed || error->resourceid == shownWindow) return 0;
  return formerErrorHandler ? formerErrorHandler(display, error) : 0;
}

// Must not return: Xlib would end the program there and then, with code 1 and
// no trace line. The show's thread leaves through the show's own end instead.
int LeaveOnLostConnection(::Display*) {
  lost = true;
  if (pthread_equal(pthread_self(), showThread)) throw ProgramEnd{ExitWindowClosed};
  for (;;) pause();  // any other thread: the show's own ends the program
}

}  // namespace

bool X11WindowSize(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  return true;
}

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return true;
  // A window manager that follows the EWMH names itself on the root window.
  ::Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &remaining, &data);
  const bool present = status == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return present;
}

void PlaceOnDesktop(SDL_Window* window) {
  // SDL reads the work area from _NET_WORKAREA, and gives the display's bounds
  // where the desktop names none.
  const int displayIndex = std::max(SDL_GetWindowDisplayIndex(window), 0);
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(displayIndex, &area) != 0) return;
  SDL_SysWMinfo info;
  const bool onX = X11Info(window, info);
  const Frame frame = onX ? AskFrame(window) : GuessedFrame;
  const WindowSize size =
      OpeningWindowSize({area.w - frame.left - frame.right, area.h - frame.top - frame.bottom});
  SDL_SetWindowSize(window, size.width, size.height);
  if (!onX) return;  // elsewhere the compositor places windows
  // Before the window is mapped its position is where the manager puts the
  // frame's top-left corner (the window's gravity is north-west).
  const int outerWidth = size.width + frame.left + frame.right;
  const int outerHeight = size.height + frame.top + frame.bottom;
  SDL_SetWindowPosition(window, area.x + std::max(0, (area.w - outerWidth) / 2),
                        area.y + std::max(0, (area.h - outerHeight) / 2));
}

void WatchConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  shownWindow = info.info.x11.window;
  showThread = pthread_self();
  formerErrorHandler = XSetErrorHandler(IgnoreErrorsAboutGoneWindow);
  XSetIOErrorHandler(LeaveOnLostConnection);
  // The X events of the window come through as SDL_SYSWMEVENT, its
  // DestroyNotify among them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool WindowGone() {
  return lost || destroyed;
}

bool ConnectionLost() {
  return lost;
}

bool WindowDestroyed(const SDL_Event& event) {
  if (event.type == SDL_SYSWMEVENT && event.syswm.msg &&
      event.syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == shownWindow) destroyed = true;
  }
  return destroyed;
}

}  // namespace comicshow
