// What the window needs of the desktop: the room the desktop has for a new window (its work
// area and the window manager's frame, which SDL does not give), its icon, and the way out
// when another client takes the window or the connection away.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

namespace console {

// The window manager's frame around the window's own area, in pixels.
struct WindowFrame {
  int left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// What a new window may take: the work area (the screen less the panels and docks of the
// desktop) and the frame it will get there.
struct DesktopRoom {
  int x = 0, y = 0, width = 0, height = 0;
  WindowFrame frame;
};

// Where the window opens: its own area's size, and the top-left corner of its frame.
struct WindowPlacement {
  int frameX = 0, frameY = 0, width = 0, height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The size the window has always opened at (85 % of the work area's height, at 4:3) where
// that fits with its frame; else the largest whole multiple of the picture at 4:3 (720x540)
// that fits, else the largest 4:3 size that does. Centred in the work area, frame and all,
// and wholly inside it.
WindowPlacement PlaceWindow(const DesktopRoom& room);

// Asks the X server of DISPLAY, on a short connection of its own: the current desktop's
// _NET_WORKAREA (else the screen), and the frame the window manager answers
// _NET_REQUEST_FRAME_EXTENTS with (none without a manager, a usual one when it does not
// answer). Nothing when there is no X server to ask.
std::optional<DesktopRoom> AskDesktopRoom();

// Where a window opens: PlaceWindow on what the X desktop says where it is on X (x11), else
// on SDL's usable bounds, centred by SDL.
WindowPlacement OpeningPlacement(bool x11);

// The icon (square, RGB, row after row from the top), which SDL hands on to the desktop
// (_NET_WM_ICON); none when the pixels do not make a square of sizePx.
void SetWindowIcon(SDL_Window* window, std::span<const std::uint8_t> rgb, int sizePx);

// Whether a window manager runs on the window's X display: full screen is its to give. On
// anything but X11, SDL's own full screen is trusted.
bool HasWindowManager(SDL_Window* window);

// Thrown, on the window's thread, when the connection to the X server is lost (the server
// went, or another client killed the connection): from inside the SDL call that met it.
struct WindowConnectionLost {};

// From here on: a lost connection throws WindowConnectionLost instead of ending the
// program, and an X error about the window (another client destroyed it, and SDL has not
// seen the DestroyNotify yet) is ignored instead of ending it. False when not on X.
bool WatchWindowConnection(SDL_Window* window);
// The connection is lost, or another client destroyed the window: nothing more may be asked
// of the X server about it. SDL would take the window down and quit with Xlib's own error
// handler back in place, which ends the program on the errors still to come about it.
bool WindowTakenAway();

// True for the event that says another client destroyed the window.
bool WindowWasDestroyed(const SDL_Event& event);

}  // namespace console
