/*
 * Drives graphical programs on a private X display: XServer starts Xvfb, connects to it and acts
 * as the user, while XProgram runs a program on that display. The server's constructor does not
 * throw; it leaves a message in error_, and the window methods need the connection it opens. A
 * test would then find a window by title, send it keys, resize or close it, and read back its
 * pixels and properties. Waiting is done by polling through WaitFor, and child processes are ended
 * and reaped by the destructors.
 */
#include "harness/x_session.h"

#include "harness/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace harness {

namespace {

// Waits for condition, looking every few milliseconds, up to timeoutMs.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
  // The condition is tested before the clock, so it is looked at once even with a timeout of 0,
  // and a success found late still counts.
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (!condition()) {
    if (NowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs in a forked child. argv is held by value, so the strings that the pointer array refers to
// live until execvp replaces the process. If that fails, _exit leaves without running the parent's
// exit handlers or flushing its copied stdio buffers; 127 is the shell's status for a command not
// found.
[[noreturn]] void Exec(std::vector<std::string> argv) {
  const std::vector<char*> args = ExecArray(argv);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

XServer::XServer(int widthPx, int heightPx) {
  int pipeFds[2];
  // Both ends close on exec. The child's dup does not inherit that flag, so the server keeps just
  // the one descriptor whose number it is given.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string screen = std::to_string(widthPx) + "x" + std::to_string(heightPx) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    // The server writes the number of the display it found free to this descriptor, so
    // servers started at the same moment never pick the same one.
    const int fd = dup(pipeFds[1]);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    dup2(devNull, STDOUT_FILENO);
    Exec({"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", screen, "-nolisten", "tcp"});
  }
  // The parent must drop its copy of the write end, or read would never report end of file when
  // the server dies early.
  close(pipeFds[1]);
  std::string number;
  const std::int64_t deadline = NowMs() + 20000;
  // The number may come in pieces, so the newline marks it complete. Polling for 100 ms at a time
  // lets the deadline be checked while nothing arrives. A server that writes "99" and a newline
  // yields the name ":99".
  while (number.find('\n') == std::string::npos && NowMs() < deadline) {
    pollfd in{pipeFds[0], POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char bytes[16];
    const ssize_t count = read(pipeFds[0], bytes, sizeof bytes);
    if (count <= 0) break;
    number.append(bytes, static_cast<std::size_t>(count));
  }
  close(pipeFds[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  // A window may go between listing the tree and asking about it, and reading back a
  // window that is partly off the screen is refused: the request fails (and says so in
  // its result) instead of Xlib's default of ending the test.
  XSetErrorHandler([](_XDisplay*, XErrorEvent*) { return 0; });
  connection_ = XOpenDisplay(name_.c_str());
  if (connection_ == nullptr) error_ = "cannot connect to Xvfb on " + name_;
}

// The order matters: the manager is a client of the display and goes first, then our own
// connection, then the server. Xlib ends the whole process when a connection breaks under it, so
// the server must not go before XCloseDisplay. Each waitpid reaps its child.
XServer::~XServer() {
  if (managerPid_ > 0) {
    kill(managerPid_, SIGTERM);
    waitpid(managerPid_, nullptr, 0);
  }
  if (connection_ != nullptr) XCloseDisplay(connection_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Starts openbox and returns true once it both manages the screen and has run its startup command.
// On failure error_ says why.
bool XServer::StartWindowManager(int timeoutMs) {
  if (connection_ == nullptr) return false;
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    error_ = "openbox is not installed";
    return false;
  }
  // openbox announces itself on the root window before its start is over, and a window
  // asking to be mapped in that time is never managed; it runs the startup command once
  // it is ready, which marks the moment in this file.
  char readyPath[] = "/tmp/x_session_wm_XXXXXX";
  // The file is created empty, and started() looks for a first byte, so its mere existence does
  // not count as ready.
  const int readyFd = mkstemp(readyPath);
  if (readyFd < 0) {
    error_ = "mkstemp failed";
    return false;
  }
  close(readyFd);
  const std::string startup = std::string("sh -c 'echo ready > ") + readyPath + "'";
  managerPid_ = fork();
  if (managerPid_ == 0) {
    setenv("DISPLAY", name_.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    Exec({"openbox", "--sm-disable", "--startup", startup});
  }
  auto started = [&] {
    char byte = 0;
    const int fd = open(readyPath, O_RDONLY);
    const bool read1 = fd >= 0 && read(fd, &byte, 1) == 1;
    if (fd >= 0) close(fd);
    return read1;
  };
  // A manager that follows the desktop conventions names, on the root window, a window of
  // its own that carries the same property naming itself; it sets it once it has taken
  // over the requests to map and configure the root's children.
  const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
  auto checkWindowOf = [&](Window window) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(connection_, window, check, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      // A missing property, or one of another type, gives a count of 0 and so leaves named at 0,
      // meaning no window.
      if (count == 1 && format == 32) named = static_cast<Window>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    return named;
  };
  const bool managing = WaitFor(
      [&] {
        int status = 0;
        // A manager that has ended is reaped here, and managerPid_ becomes -1 so that the
        // destructor does not signal a process id that is no longer ours. Returning true ends the
        // wait at once instead of running out the time limit.
        if (waitpid(managerPid_, &status, WNOHANG) == managerPid_) {
          managerPid_ = -1;
          return true;  // ended: reported below
        }
        const Window named = checkWindowOf(DefaultRootWindow(connection_));
        // Asking the named window to name itself rules out a property left on the root by a
        // manager whose window is gone.
        return named != 0 && checkWindowOf(named) == named && started();
      },
      timeoutMs);
  unlink(readyPath);
  if (!managing || managerPid_ < 0) {
    error_ = managerPid_ < 0 ? "openbox ended at its start" : "openbox never took the screen over";
    return false;
  }
  return true;
}

namespace {

// The first viewable window named title at or below window, depth first.
std::optional<XWindowId> FindViewableWindow(_XDisplay* connection, Window window,
                                            std::string_view title) {
  char* name = nullptr;
  if (XFetchName(connection, window, &name) && name != nullptr) {
    const bool named = title == name;
    XFree(name);
    XWindowAttributes attributes{};
    // A window with the right title that is not viewable does not end the search; its children are
    // still looked through.
    if (named && XGetWindowAttributes(connection, window, &attributes) &&
        attributes.map_state == IsViewable) {
      return window;
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // The window may have vanished since its parent was listed; the search then goes on with its
  // siblings.
  if (!XQueryTree(connection, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<XWindowId> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    found = FindViewableWindow(connection, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

XWindowId XServer::Root() const {
  return DefaultRootWindow(connection_);
}

// Searches the whole tree afresh on each look, since windows come and go. Empty when no viewable
// window has had the title in time.
std::optional<XWindowId> XServer::WaitForWindow(std::string_view title, int timeoutMs) {
  std::optional<XWindowId> found;
  WaitFor(
      [&] {
        found = FindViewableWindow(connection_, DefaultRootWindow(connection_), title);
        return found.has_value();
      },
      timeoutMs);
  return found;
}

bool XServer::Resize(XWindowId window, int widthPx, int heightPx, int timeoutMs) {
  // A window just mapped may still be settling its own size: the request is repeated until
  // the size holds.
  std::int64_t askedMs = 0;
  return WaitFor(
      [&] {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection_, window, &attributes) && attributes.width == widthPx &&
            attributes.height == heightPx) {
          return true;
        }
        // The size is checked every few milliseconds, but a new request goes out only when 200 ms
        // have passed since the last, which gives the window time to respond.
        if (NowMs() - askedMs >= 200) {
          XResizeWindow(connection_, window, static_cast<unsigned>(widthPx),
                        static_cast<unsigned>(heightPx));
          XSync(connection_, False);
          askedMs = NowMs();
        }
        return false;
      },
      timeoutMs);
}

// Sends the key through the XTest extension, which acts as the keyboard: the events name no window
// and reach whichever has the focus. Modifiers go down before the key and come up after it, so the
// key is seen with all of them held.
void XServer::PressKey(XWindowId window, std::string_view keysym,
                       std::initializer_list<std::string_view> modifiers) {
  // With no window manager, keys go where the focus is put.
  XSetInputFocus(connection_, window, RevertToPointerRoot, CurrentTime);
  auto codeOf = [&](std::string_view name) {
    return XKeysymToKeycode(connection_, XStringToKeysym(std::string(name).c_str()));
  };
  for (std::string_view modifier : modifiers) {
    XTestFakeKeyEvent(connection_, codeOf(modifier), True, CurrentTime);
  }
  XTestFakeKeyEvent(connection_, codeOf(keysym), True, CurrentTime);
  XTestFakeKeyEvent(connection_, codeOf(keysym), False, CurrentTime);
  for (std::string_view modifier : modifiers) {
    XTestFakeKeyEvent(connection_, codeOf(modifier), False, CurrentTime);
  }
  XSync(connection_, False);
}

// A letter's keysym name is the letter itself, while a blank has to be spelled "space". A capital
// is typed as on a keyboard: 'A' becomes the key "a" with Shift_L held.
void XServer::TypeText(XWindowId window, std::string_view text) {
  for (char c : text) {
    if (c == ' ') {
      PressKey(window, "space");
    } else {
      const bool upper = c >= 'A' && c <= 'Z';
      const std::string key(1, upper ? static_cast<char>(c - 'A' + 'a') : c);
      if (upper) {
        PressKey(window, key, {"Shift_L"});
      } else {
        PressKey(window, key);
      }
    }
  }
}

// Reads the window's pixels into rows of three bytes each, red, green, blue, from the top left.
// The image stays empty when the window is gone or the server refuses the read.
console::RgbImage XServer::Capture(XWindowId window) {
  console::RgbImage image;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection_, window, &attributes)) return image;
  XImage* pixels = XGetImage(connection_, window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (pixels == nullptr) return image;
  image.widthPx = attributes.width;
  image.heightPx = attributes.height;
  image.rgb.resize(static_cast<std::size_t>(image.widthPx * image.heightPx * 3));
  for (int y = 0; y < image.heightPx; ++y) {
    for (int x = 0; x < image.widthPx; ++x) {
      const unsigned long pixel = XGetPixel(pixels, x, y);
      const auto at = static_cast<std::size_t>((y * image.widthPx + x) * 3);
      // The shifts fit the usual 24-bit layout with red in the top byte: pixel 0x102030 is stored
      // as 0x10, 0x20, 0x30.
      image.rgb[at] = static_cast<std::uint8_t>((pixel & pixels->red_mask) >> 16);
      image.rgb[at + 1] = static_cast<std::uint8_t>((pixel & pixels->green_mask) >> 8);
      image.rgb[at + 2] = static_cast<std::uint8_t>(pixel & pixels->blue_mask);
    }
  }
  XDestroyImage(pixels);
  return image;
}

// Sends the message a window manager sends when the user clicks the close button. It is a request:
// the program decides whether to end, so wait for its exit separately.
void XServer::RequestClose(XWindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(connection_, window, False, NoEventMask, &event);
  XSync(connection_, False);
}

// Prefers the UTF-8 title and falls back to the older WM_NAME when that is missing or empty. The
// length 1024 counts 32-bit units, so at most 4096 bytes are read.
std::string XServer::Title(XWindowId window) {
  std::string title;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(connection_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(connection_, "UTF8_STRING", False);
  if (XGetWindowProperty(connection_, window, name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  char* plain = nullptr;
  if (title.empty() && XFetchName(connection_, window, &plain) && plain != nullptr) {
    title = plain;
    XFree(plain);
  }
  return title;
}

// Returns the property's values, or an empty list when it is missing, is of another type or has no
// items.
std::vector<long> XServer::Cardinals(XWindowId window, const char* property) {
  std::vector<long> items;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(connection_, window, XInternAtom(connection_, property, False), 0, 1 << 20,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (format == 32)
      items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return items;
}

// The outer rectangle, border included, of the top-level window that holds this one. A window
// manager puts a program's window inside a frame, so the climb goes up to the child of the root;
// with no frame that is the window itself. Empty when a window on the way has gone.
XServer::Rect XServer::OnScreen(XWindowId window) {
  const Window root = DefaultRootWindow(connection_);
  Window topLevel = window;
  for (;;) {
    Window rootOf = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection_, topLevel, &rootOf, &parent, &children, &count)) return {};
    if (children != nullptr) XFree(children);
    // A parent of 0 means the window asked about is the root, which is measured as it is.
    if (parent == root || parent == 0) break;
    topLevel = parent;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection_, topLevel, &attributes)) return {};
  // X gives the position of the border's outer corner but a size without the border: width 640
  // with a border of 1 makes 642.
  const int border = attributes.border_width;
  return {attributes.x, attributes.y, attributes.width + 2 * border,
          attributes.height + 2 * border};
}

// The parent returns straight after the fork; the rest runs in the child, which never returns from
// here. Status 126 tells a failed chdir from 127, a program that could not be run.
XProgram::XProgram(const std::vector<std::string>& argv, const std::string& display,
                   const std::string& workingDirectory,
                   const std::vector<std::string>& environment) {
  pid_ = fork();
  if (pid_ != 0) return;
  if (chdir(workingDirectory.c_str()) != 0) _exit(126);
  setenv("DISPLAY", display.c_str(), 1);
  // Settings inherited from the desktop could lead SDL away from the test's X display, so they are
  // cleared. The caller's environment is applied afterwards and can set them again.
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_RENDER_DRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const std::string& setting : environment) {
    // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, STDIN_FILENO);
  Exec(argv);
}

// pid_ is positive only while the child has not been reaped. SIGKILL cannot be ignored, so the
// waitpid that follows does not hang on a stuck program.
XProgram::~XProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Returns true at once when the exit was already collected, so it may be called again. On a
// timeout the program keeps running and pid_ is kept for a later call.
bool XProgram::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return true;
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
  if (!ended) return false;
  // The successful waitpid has freed the process id, which the system may reuse; clearing it keeps
  // the destructor from killing a stranger.
  pid_ = -1;
  exitCode_ = ExitCodeOf(status);
  return true;
}

}  // namespace harness
