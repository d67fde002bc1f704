// What opening the window needs around SDL: what it says when the window cannot be had,
// what it keeps from saying (the libraries' own chatter on standard error while SDL looks
// for a device), and the icon it shows.
#pragma once

#include <SDL.h>

#include <string>

namespace comicshow {

// True when the variable is set and not empty.
bool EnvironmentSet(const char* name);

// How to see the show without a window, for the end of each message.
extern const char* const WithoutWindowHint;
// Neither DISPLAY nor WAYLAND_DISPLAY is set.
std::string NoDisplayMessage();
// DISPLAY names a server, but none answered there (SDL then falls back to a driver that
// shows nothing).
std::string UnreachableDisplayMessage();

// Keeps what libraries print on standard error to themselves while it lives: ALSA reports
// every device it fails to find, line after line, before SDL returns its own one-line reason.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The title card's house, as the desktop entry shows it.
void SetIcon(SDL_Window* window);

}  // namespace comicshow
