// The program's side of the window's module: finding it from where the program is, loading
// it and asking it for the window.
#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "comicshow/window/window_module.h"

namespace comicshow {

namespace {

namespace fs = std::filesystem;

// The module's file, MODULE_DIR_FROM_PROGRAM from the folder of the program's own file
// (/proc/self/exe; without /proc, as in a bare chroot, the path it was started by).
std::string ModulePath() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    program = started == nullptr ? fs::path() : fs::canonical(started, error);
    if (error) program.clear();
  }
  // Normal form: a message names the module by a path without "bin/..".
  return (program.parent_path() / MODULE_DIR_FROM_PROGRAM / MODULE_FILE_NAME)
      .lexically_normal()
      .string();
}

// The module's entry point, or nullptr with the reason in one line.
void* LoadEntry(std::string& reason) {
  const std::string path = ModulePath();
  // RTLD_NOW: a library the module needs and the system lacks is named here, rather than
  // ending the show at the module's first call into it.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    reason = why != nullptr ? why : path + ": cannot be loaded";
    return nullptr;
  }
  const auto* tag = static_cast<const char*>(::dlsym(module, "VantornetModuleAbi"));
  const bool fits = tag != nullptr && std::strcmp(tag, MODULE_ABI) == 0;
  void* entry = fits ? ::dlsym(module, "VantornetOpenWindowBackend") : nullptr;
  if (!fits) {
    reason = path + " belongs to another build (" + (tag != nullptr ? tag : "untagged") +
             ", this program is " MODULE_ABI ")";
  } else if (entry == nullptr) {
    reason = path + " has no VantornetOpenWindowBackend";
  }
  if (entry == nullptr) ::dlclose(module);
  return entry;
}

}  // namespace

std::unique_ptr<Backend> LoadWindowBackend(std::string& error) {
  std::string reason;
  void* entry = LoadEntry(reason);
  if (entry == nullptr) {
    error = "cannot open a window (" + reason + ")";
    return nullptr;
  }
  auto open = reinterpret_cast<decltype(&VantornetOpenWindowBackend)>(entry);
  return std::unique_ptr<Backend>(open(&error));
}

}  // namespace comicshow
