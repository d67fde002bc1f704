// The window's keyboard: SDL's key presses and typed text as the PC keys the program reads.
#pragma once

#include <SDL_events.h>

#include <vector>

#include "console/input_event.h"

namespace console {

// A key pressed in the window (all but Alt-Enter, which is the window's own: full screen).
void OnWindowKey(const SDL_Keysym& key, std::vector<InputEvent>& events);

// Whether the key closes the window that shows the run's end: any key but a modifier alone,
// and Alt+Enter, which still toggles full screen.
bool DismissesTheEnd(const SDL_Keysym& key);

// Text typed in the window, as SDL gives it in UTF-8.
void OnWindowText(const char* text, std::vector<InputEvent>& events);

}  // namespace console
