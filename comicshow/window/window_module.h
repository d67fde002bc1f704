// The window is a module of its own (comicshow-window.so, beside the program's other
// modules) so that only a run in a window maps SDL, X11 and the sound libraries. The
// program loads it through LoadWindowBackend; the module exports the entry point below.
#pragma once

#include <memory>
#include <string>

#include "comicshow/machine/machine.h"

namespace comicshow {

// Loads the module and opens the window and the sound device. Returns nothing, with a
// one-line message for the user in error, when the module is missing or unfit, or the
// window cannot be opened.
std::unique_ptr<Backend> LoadWindowBackend(std::string& error);

}  // namespace comicshow

// What the module exports besides what stays inside it: the entry point and the tag of the
// build it fits (VantornetModuleAbi), each by its plain C name.
#define COMICSHOW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The module's entry point: WindowBackend::Open, the backend handed to the caller to delete.
COMICSHOW_MODULE_EXPORT comicshow::Backend* VantornetOpenWindowBackend(std::string* error);
