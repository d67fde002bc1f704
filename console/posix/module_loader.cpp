#include "console/posix/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace console {
namespace {

// Where the running program's file is. /proc may be missing (a bare chroot): then the path
// the program was started by, as the kernel passed it on.
std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
  const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started != nullptr && ::realpath(started, path) != nullptr) return path;
  return {};
}

}  // namespace

std::string ModuleDirectory() {
  std::string program = ProgramPath();
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return MODULE_DIR_FROM_PROGRAM;
  program.resize(slash + 1);
  // Without the "bin/.." a message names the module by a path that reads plainly.
  return (std::filesystem::path(program) / MODULE_DIR_FROM_PROGRAM).lexically_normal().string();
}

void* LoadModuleEntry(const char* fileName, const char* entryName, const char* abi,
                      std::string& error) {
  const std::string path = ModuleDirectory() + "/" + fileName;
  // RTLD_NOW: a library the module needs but the system lacks is found missing here, with
  // its name in the message, instead of ending the program later at its first call.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    error = reason ? reason : path + ": cannot be loaded";
    return nullptr;
  }
  const auto* moduleAbi = static_cast<const char*>(::dlsym(module, "VantornetModuleAbi"));
  if (moduleAbi == nullptr || std::strcmp(moduleAbi, abi) != 0) {
    error = path + " belongs to another build (" + (moduleAbi ? moduleAbi : "untagged") +
            ", this program is " + abi + ")";
    ::dlclose(module);
    return nullptr;
  }
  void* entry = ::dlsym(module, entryName);
  if (entry == nullptr) {
    error = path + " has no " + entryName;
    ::dlclose(module);
  }
  return entry;
}

}  // namespace console
