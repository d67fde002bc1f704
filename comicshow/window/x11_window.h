// What SDL does not tell about a window on X: its real size, and whether a
// window manager is there to make it full screen.
#pragma once

#include <SDL.h>

namespace comicshow {

// The window's size as the X server has it. False when the window is not on X.
bool X11WindowSize(SDL_Window* window, int& width, int& height);

// True when a window manager runs on the window's X screen (or the window is
// not on X, where the question does not arise).
bool HasWindowManager(SDL_Window* window);

}  // namespace comicshow
