// The program's side of the window's module: loading it and asking it for the window.
#include "comicshow/window/window_module.h"

namespace comicshow {

std::unique_ptr<Backend> LoadWindowBackend(std::string& error) {
  std::string reason;
  void* entry =
      console::LoadModuleEntry(MODULE_FILE_NAME, "VantornetOpenWindowBackend", MODULE_ABI, reason);
  if (entry == nullptr) {
    error = "cannot open a window (" + reason + ")";
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&VantornetOpenWindowBackend)>(entry);
  return std::unique_ptr<Backend>(open(&error));
}

}  // namespace comicshow
