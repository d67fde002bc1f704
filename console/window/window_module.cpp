// The entry point of the window's module.
#include "console/window/window_module.h"

VANTORNET_MODULE_EXPORT const char VantornetModuleAbi[] = MODULE_ABI;

console::Display* VantornetOpenWindowDisplay(const console::WindowIdentity* identity,
                                             std::string* error) {
  return console::OpenWindowDisplay(*identity, *error).release();
}
