/*
 * Words the display errors from the environment, mutes standard error for a scope and gives the
 * window its icon. The muting swaps the process's own file descriptor, so it covers C libraries
 * and all threads. A message meant for the user must wait until the destructor has run.
 */
#include "comicshow/window/window_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "icons/comicshow_window_icon.h"  // written at build time by tools/icons

namespace comicshow {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

const char* const WithoutWindowHint =
    "run 'comicshow --headless --record DIR' to play without a window";

std::string NoDisplayMessage() {
  return std::string("no display: DISPLAY (or WAYLAND_DISPLAY) is not set; ") + WithoutWindowHint;
}

std::string UnreachableDisplayMessage() {
  std::string message = "no display: ";
  if (EnvironmentSet("DISPLAY")) {
    message += std::string("no X server answers on DISPLAY=") + std::getenv("DISPLAY");
    if (EnvironmentSet("WAYLAND_DISPLAY")) message += " or ";
  }
  if (EnvironmentSet("WAYLAND_DISPLAY")) {
    message += std::string("no Wayland compositor answers on WAYLAND_DISPLAY=") +
               std::getenv("WAYLAND_DISPLAY");
  }
  return message + "; " + WithoutWindowHint;
}

QuietStandardError::QuietStandardError() {
  // Text still buffered must go out before the switch, or it would end in /dev/null.
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Without a saved copy there is no way back, so standard error then stays as it is.
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

QuietStandardError::~QuietStandardError() {
  // Flushed while still muted, so that buffered chatter does not appear after the restore.
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
}

void SetIcon(SDL_Window* window) {
  // The surface borrows the pixel array, so freeing it leaves the array alone.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned char*>(WindowIconRgb), WindowIconRgbSizePx, WindowIconRgbSizePx, 24,
      WindowIconRgbSizePx * 3, SDL_PIXELFORMAT_RGB24);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace comicshow
