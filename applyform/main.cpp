// applyform: apply to the Vantornet mail network.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applyform/export_screens.h"
#include "applyform/frontend.h"
#include "applyform/options.h"
#include "applyform/screenshot.h"
#include "applyform/shell.h"
#include "console/console.h"

namespace {

constexpr int ExitNoDisplay = 1;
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

  std::string error;
  std::optional<applyform::Frontend> frontend =
      applyform::OpenFrontend(options, std::move(options.keys), error);
  if (!frontend) return Fail(ExitNoDisplay, error);

  console::Console console(*frontend->display, *frontend->clock, *frontend->keys, trace.get());
  int exitCode = 0;
  std::string haltMessage;
  std::string internalError;
  try {
    applyform::RunProgram(console);
  } catch (const console::ProgramExit& exit) {
    exitCode = exit.code;
    haltMessage = exit.message;
  } catch (const std::exception& error) {
    internalError = error.what();
    exitCode = ExitInternalError;
  }
  console.Present();
  frontend->display->Restore();
  traceFile.reset();
  if (!haltMessage.empty() && !frontend->screenIsStandardOutput) {
    std::fputs(haltMessage.c_str(), stdout);
    std::fflush(stdout);
  }

  if (options.screenshotPath) {
    const std::string error = applyform::WriteScreenshot(*options.screenshotPath, console.Screen(),
                                                         frontend->clock->CalendarTime());
    if (!error.empty()) Fail(exitCode, error);
  }
  if (!internalError.empty()) return Fail(exitCode, "internal error: " + internalError);
  return exitCode;
}
