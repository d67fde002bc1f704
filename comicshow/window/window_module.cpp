// The entry point of the window's module.
#include "comicshow/window/window_module.h"

#include "comicshow/window/window_backend.h"

COMICSHOW_MODULE_EXPORT const char VantornetModuleAbi[] = MODULE_ABI;

comicshow::Backend* VantornetOpenWindowBackend(std::string* error) {
  return comicshow::WindowBackend::Open(*error).release();
}
