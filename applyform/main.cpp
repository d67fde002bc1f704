// applyform: apply to the Vantornet mail network.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "applyform/export_screens.h"
#include "applyform/options.h"
#include "applyform/screenshot.h"
#include "applyform/shell.h"
#include "console/console.h"
#include "console/door_display.h"
#include "console/headless_display.h"
#include "console/terminal_display.h"

namespace {

constexpr int ExitNoTerminal = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInternalError = 70;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "applyform: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const applyform::ParsedOptions parsed =
      applyform::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return Fail(ExitUsage, parsed.error + " (see applyform --help)");
  applyform::Options options = *parsed.options;
  if (options.help) {
    std::fputs(applyform::UsageText, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("applyform %s\n", APPLYFORM_VERSION);
    return 0;
  }

  if (options.exportDir) return applyform::ExportScreens(*options.exportDir);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile(nullptr, &std::fclose);
  std::unique_ptr<console::FileTrace> trace;
  if (options.tracePath) {
    traceFile.reset(std::fopen(options.tracePath->c_str(), "w"));
    if (!traceFile) {
      return Fail(ExitUsage,
                  "cannot write trace " + *options.tracePath + ": " + std::strerror(errno));
    }
    trace = std::make_unique<console::FileTrace>(traceFile.get());
  }

  // One display per run: none at all, a BBS caller, or the terminal.
  std::unique_ptr<console::Display> display;
  std::unique_ptr<console::Clock> clock;
  if (options.headless) {
    display = std::make_unique<console::HeadlessDisplay>();
    clock = std::make_unique<console::VirtualClock>();
  } else if (options.door) {
    console::DoorOptions door;
    door.dropFilePath = options.doorDropFile;
    door.telnet = options.telnet;
    door.idleMinutes = options.idleMinutes.value_or(console::DefaultIdleMinutes);
    std::string error;
    display = console::OpenDoorDisplay(door, error);
    if (!display) return Fail(ExitNoTerminal, error);
    clock = std::make_unique<console::RealClock>();
  } else {
    std::string error;
    display = console::OpenTerminalDisplay(error);
    if (!display) return Fail(ExitNoTerminal, error);
    clock = std::make_unique<console::RealClock>();
  }

  console::Console console(*display, *clock, std::move(options.keys), trace.get());
  int exitCode = 0;
  std::string internalError;
  try {
    applyform::RunProgram(console);
  } catch (const console::ProgramExit& exit) {
    exitCode = exit.code;
  } catch (const std::exception& error) {
    internalError = error.what();
    exitCode = ExitInternalError;
  }
  console.Present();
  display->Restore();
  traceFile.reset();

  if (options.screenshotPath) {
    const std::string error =
        applyform::WriteScreenshot(*options.screenshotPath, console.Screen(), options.headless);
    if (!error.empty()) Fail(exitCode, error);
  }
  if (!internalError.empty()) return Fail(exitCode, "internal error: " + internalError);
  return exitCode;
}
