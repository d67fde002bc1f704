// applyform: apply to the Vantornet mail network.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applyform/application_file.h"
#include "applyform/exit_codes.h"
#include "applyform/export_screens.h"
#include "applyform/frontend.h"
#include "applyform/options.h"
#include "applyform/screenshot.h"
#include "applyform/shell.h"
#include "console/console.h"

namespace {

using applyform::ExitInternalError;
using applyform::ExitNoDisplay;
using applyform::ExitOutputFailed;
using applyform::ExitUsage;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "applyform: %s\n", message.c_str());
  return code;
}

// The screenshot is written at the end, however the run ends; that it can be is made sure
// of before the run starts (the file is created, or found writable, now).
std::string CheckScreenshotPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write screenshot " + path + ": " + std::strerror(errno);
  ::close(fd);
  return {};
}

// Flushes and closes the trace; the first failure of any of its writes, in words.
std::string CloseTrace(std::FILE* file, const console::FileTrace& trace, const std::string& path) {
  int error = trace.Error();
  if (std::fflush(file) != 0 && error == 0) error = errno;
  if (std::fclose(file) != 0 && error == 0) error = errno;
  return error == 0 ? std::string() : "cannot write trace " + path + ": " + std::strerror(error);
}

}  // namespace

int main(int argc, char** argv) {
  // A write into a pipe whose reader has gone, or past the largest file allowed, fails with
  // EPIPE or EFBIG where its result is checked (the application file's run-time errors 160
  // and 101), instead of killing the program with the terminal still raw.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const applyform::ParsedOptions parsed =
      applyform::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return Fail(ExitUsage, parsed.error + " (see applyform --help)");
  applyform::Options options = *parsed.options;
  if (options.help) {
    std::fputs(applyform::UsageText, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("applyform %s\n%s\n%s\n", APPLYFORM_VERSION, VANTORNET_COPYRIGHT,
                VANTORNET_LICENSE);
    return 0;
  }

  if (options.exportDir) return applyform::ExportScreens(*options.exportDir);

  if (options.screenshotPath) {
    const std::string error = CheckScreenshotPath(*options.screenshotPath);
    if (!error.empty()) return Fail(ExitUsage, error);
  }
  std::FILE* traceFile = nullptr;
  std::unique_ptr<console::FileTrace> trace;
  if (options.tracePath) {
    traceFile = std::fopen(options.tracePath->c_str(), "we");
    if (traceFile == nullptr) {
      return Fail(ExitUsage,
                  "cannot write trace " + *options.tracePath + ": " + std::strerror(errno));
    }
    trace = std::make_unique<console::FileTrace>(traceFile);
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
  // Quit! and a run-time error's halt leave the cursor where the program put it (row 15 of
  // the exit screen; the line after the message). Any other end goes below the picture.
  if (internalError.empty() && (exitCode == 0 || !applyform::ApplicationFileFailure().empty())) {
    frontend->display->NoteOwnEnd();
    if (frontend->keys->KeyboardTookPart()) frontend->display->AwaitDismissal();
  }
  frontend->display->Restore();
  if (!haltMessage.empty() && !frontend->screenIsStandardOutput) {
    std::fputs(haltMessage.c_str(), stdout);
    std::fflush(stdout);
  }
  // The screen keeps the run-time error's own message; now that the terminal is the shell's
  // again, one line says which file failed and why.
  if (!applyform::ApplicationFileFailure().empty()) {
    Fail(exitCode, applyform::ApplicationFileFailure());
  }

  // An output that fails now is reported, and the exit code says so.
  if (traceFile != nullptr) {
    const std::string error = CloseTrace(traceFile, *trace, *options.tracePath);
    if (!error.empty()) exitCode = Fail(ExitOutputFailed, error);
  }
  if (options.screenshotPath) {
    const std::string error = applyform::WriteScreenshot(*options.screenshotPath, console.Screen(),
                                                         frontend->clock->CalendarTime());
    if (!error.empty()) exitCode = Fail(ExitOutputFailed, error);
  }
  if (!internalError.empty()) return Fail(exitCode, "internal error: " + internalError);
  return exitCode;
}
