// Parts of a program kept in shared objects of their own and loaded only when a run uses
// them: the window, whose SDL, X11 and sound libraries a terminal, door or headless run then
// never maps (nor pays for in start-up time and memory).
#pragma once

#include <string>

namespace console {

// The directory of the program's modules: a path fixed at build time from the directory of
// the installed program to theirs, taken from where the running executable really is
// (/proc/self/exe), so that the build tree, an install into any prefix and the Debian
// package each find their own.
std::string ModuleDirectory();

// Loads fileName from ModuleDirectory() and returns the address of its entry point
// entryName, after checking that the module was built from the same interface by the same
// compiler as the program (its exported VantornetModuleAbi string equals abi). Returns null
// with a one-line reason in error when the module is missing, is no shared object, or does
// not fit. A loaded module stays loaded until the program ends.
void* LoadModuleEntry(const char* fileName, const char* entryName, const char* abi,
                      std::string& error);

}  // namespace console

// What a module exports besides its entry point: the tag of the build it fits (the project's
// version, the compiler, a digest of the headers whose types cross between the two).
#define VANTORNET_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
