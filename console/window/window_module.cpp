// The entry point of the window's module.
#include "console/window/window_module.h"

#include "console/window/window_display.h"

VANTORNET_MODULE_EXPORT const char VantornetModuleAbi[] = MODULE_ABI;

console::Display* VantornetOpenWindowDisplay(std::string* error) {
  return console::OpenWindowDisplay(*error).release();
}
