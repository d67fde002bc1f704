// A private X server for window tests: Xvfb on a display number of its own choosing, a
// program started on it, and what a user does to that program's window (keys through the
// XTEST extension, resizing, closing as a window manager would) and sees of it (its
// pixels read back from the server).
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/export/vga_render.h"

struct _XDisplay;

namespace harness {

using XWindowId = unsigned long;

class XServer {
 public:
  XServer(int widthPx, int heightPx);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // False when Xvfb could not be started (then the reason is in Error()).
  bool Running() const { return connection_ != nullptr; }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }  // ":N", for DISPLAY

  // Starts openbox as the server's window manager and waits until it has taken the screen
  // over; false (the reason in Error()) if it is not installed or does not within timeoutMs.
  // It ends with the server. Start it before the program, so that the program's window is
  // managed from its first mapping.
  bool StartWindowManager(int timeoutMs = 10000);

  XWindowId Root() const;  // the screen's root window: Capture of it is the whole screen
  // The first viewable window with this title, a child of the root or, under a window
  // manager, of the manager's frame; waits up to timeoutMs for it.
  std::optional<XWindowId> WaitForWindow(std::string_view title, int timeoutMs = 20000);
  // Asks for a new size and waits until the window has it.
  bool Resize(XWindowId window, int widthPx, int heightPx, int timeoutMs = 10000);
  // Presses and releases the key of keysym (an X keysym name: "Right", "Return", "a") in
  // the window, with the modifier keys named (as keysyms: "Shift_L", "Alt_L", "Control_L")
  // held down around it.
  void PressKey(XWindowId window, std::string_view keysym,
                std::initializer_list<std::string_view> modifiers = {});
  void TypeText(XWindowId window, std::string_view text);  // letters, digits and blanks
  // The window's pixels as the server holds them.
  console::RgbImage Capture(XWindowId window);
  // The close button's request: WM_DELETE_WINDOW.
  void RequestClose(XWindowId window);

  // The window's title as a task bar shows it: _NET_WM_NAME, else WM_NAME.
  std::string Title(XWindowId window);
  // A property of 32-bit items (CARDINAL: _NET_WM_ICON, _NET_FRAME_EXTENTS); empty if unset.
  std::vector<long> Cardinals(XWindowId window, const char* property);
  // Where the window lies on the screen with everything round it: the top-level window that
  // holds it (the window manager's frame, or the window itself when it has none).
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Rect OnScreen(XWindowId window);

 private:
  pid_t pid_ = -1;
  pid_t managerPid_ = -1;
  _XDisplay* connection_ = nullptr;
  std::string name_;
  std::string error_;
};

// A program run with DISPLAY set to a server, SDL left to its defaults but for sound (its
// dummy device); killed if it is still running when this goes.
class XProgram {
 public:
  // environment: NAME=VALUE settings on top of those.
  XProgram(const std::vector<std::string>& argv, const std::string& display,
           const std::string& workingDirectory, const std::vector<std::string>& environment = {});
  ~XProgram();
  XProgram(const XProgram&) = delete;
  XProgram& operator=(const XProgram&) = delete;

  // Waits for the program to end; false if it has not within timeoutMs.
  bool WaitForExit(int timeoutMs = 20000);
  int ExitCode() const { return exitCode_; }  // 128 + N when ended by signal N
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

}  // namespace harness
