// The window is a module of its own (applyform-window.so, beside the program's other
// modules) so that only a run with --window maps SDL, X11 and the sound libraries. The
// program loads it through LoadWindowDisplay; the module exports the entry point below.
#pragma once

#include <memory>
#include <string>

#include "console/display.h"
#include "console/posix/module_loader.h"
#include "console/window/window_display.h"

namespace console {

// Loads the module and opens the window. Returns nothing, with a one-line message for the
// user in error, when the module is missing or unfit, or the window cannot be opened.
std::unique_ptr<Display> LoadWindowDisplay(const WindowIdentity& identity, std::string& error);

}  // namespace console

// The module's entry point: OpenWindowDisplay, the display handed to the caller to delete.
VANTORNET_MODULE_EXPORT console::Display* VantornetOpenWindowDisplay(
    const console::WindowIdentity* identity, std::string* error);
