// What SDL does not tell about a window on X: its real size, whether a window
// manager is there to make it full screen, the frame it will put round the
// window, and what becomes of the window when another client takes it away.
#pragma once

#include <SDL.h>

namespace comicshow {

// The window's size as the X server has it. False when the window is not on X.
bool X11WindowSize(SDL_Window* window, int& width, int& height);

// True when a window manager runs on the window's X screen (or the window is
// not on X, where the question does not arise).
bool HasWindowManager(SDL_Window* window);

// Sizes and places the window, not yet shown, on its display's work area:
// at the size OpeningWindowSize gives for the room left by the window
// manager's frame, centred, frame and all.
void PlaceOnDesktop(SDL_Window* window);

// From here on, the loss of the window's X connection (the server gone,
// another client killing the connection) throws ProgramEnd with
// ExitWindowClosed from the SDL call that met it, on the show's thread,
// rather than ending the program from inside Xlib; and an X error about the
// window (another client destroyed it) is no longer fatal.
void WatchConnection(SDL_Window* window);
bool ConnectionLost();
// The connection is lost or another client destroyed the window: nothing more
// may go to the X server about it. (SDL would take the window down and quit
// with Xlib's fatal error handler back, and the errors still to come about the
// window would end the program with 1.)
bool WindowGone();
// The event that says another client destroyed the window.
bool WindowDestroyed(const SDL_Event& event);

}  // namespace comicshow
