// The program's side of the window's module: loading it and asking it for the window.
#include "console/window/window_module.h"

namespace console {

std::unique_ptr<Display> LoadWindowDisplay(const WindowIdentity& identity, std::string& error) {
  std::string reason;
  void* entry = LoadModuleEntry(MODULE_FILE_NAME, "VantornetOpenWindowDisplay", MODULE_ABI, reason);
  if (entry == nullptr) {
    error = "--window cannot open a window (" + reason + ")";
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&VantornetOpenWindowDisplay)>(entry);
  return std::unique_ptr<Display>(open(&identity, &error));
}

}  // namespace console
