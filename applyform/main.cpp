// applyform: apply to the Vantornet mail network.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applyform/application_file.h"
#include "applyform/exit_codes.h"
#include "applyform/export_screens.h"
#include "applyform/finish_run.h"
#include "applyform/frontend.h"
#include "applyform/options.h"
#include "applyform/screenshot.h"
#include "console/console.h"
#include "console/posix/output_file.h"
#include "console/posix/posix_tty.h"

namespace {

using applyform::ExitNoDisplay;
using applyform::ExitOutputFailed;
using applyform::ExitUsage;
using applyform::Fail;

// Says why an output named on the command line cannot be written later in the run, found
// before anything is created: so that a run refused at its start leaves no file behind.
std::string CheckOutput(const char* what, const std::string& path) {
  const int problem = console::OutputProblem(path);
  if (problem == 0) return {};
  return std::string("cannot write ") + what + " " + path + ": " + console::OutputReason(problem);
}

// Ends in a fault or SIGQUIT, which take their default action: the files the run created
// and left empty go first.
void OnFatalSignal(int signalNumber) {
  console::RemoveEmptyOutputs();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// What --help and --version print; 74 with the usual message when standard output cannot
// take it (closed, a full disk).
int PrintInformation(const std::string& text, bool outputWasClosed) {
  errno = EBADF;
  if (outputWasClosed || std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    return Fail(ExitOutputFailed,
                std::string("cannot write to standard output: ") + std::strerror(errno));
  }
  return 0;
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
  // No file the program opens may take the place of a closed standard stream.
  const unsigned closedAtStart = console::OpenClosedStandardDescriptors();
  for (int signalNumber : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    std::signal(signalNumber, OnFatalSignal);
  }

  const applyform::ParsedOptions parsed =
      applyform::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return Fail(ExitUsage, parsed.error + " (see applyform --help)");
  applyform::Options options = *parsed.options;
  const bool outputWasClosed = (closedAtStart & 2u) != 0;
  if (options.help) return PrintInformation(applyform::UsageText, outputWasClosed);
  if (options.version) {
    return PrintInformation(std::string("applyform ") + APPLYFORM_VERSION + "\n" +
                                VANTORNET_COPYRIGHT + "\n" + VANTORNET_LICENSE + "\n",
                            outputWasClosed);
  }

  if (options.exportDir) return applyform::ExportScreens(*options.exportDir);

  for (const auto& [what, path] :
       {std::pair{"screenshot", options.screenshotPath}, std::pair{"trace", options.tracePath}}) {
    if (!path) continue;
    const std::string error = CheckOutput(what, *path);
    if (!error.empty()) return Fail(ExitUsage, error);
  }

  std::string error;
  std::optional<applyform::Frontend> frontend =
      applyform::OpenFrontend(options, std::move(options.keys), error);
  if (!frontend) return Fail(ExitNoDisplay, error);

  // The trace is made once the run can start, so that a run refused before leaves none.
  std::FILE* traceFile = nullptr;
  std::unique_ptr<console::FileTrace> trace;
  if (options.tracePath) {
    traceFile = console::OpenOutputStream(*options.tracePath);
    if (traceFile == nullptr) {
      const int openErrno = errno;
      frontend->display->Restore();
      return Fail(ExitUsage, "cannot write trace " + *options.tracePath + ": " +
                                 console::OutputReason(openErrno));
    }
    console::RemoveIfLeftEmpty(*options.tracePath);
    trace = std::make_unique<console::FileTrace>(traceFile);
  }

  console::Console console(*frontend->display, *frontend->clock, *frontend->keys, trace.get());
  // The outputs are written once the display is given back: a second signal must not cut
  // that short (the displays that take signals hold them in their Restore already; this
  // covers every display).
  const applyform::RunEnd end = applyform::RunAndFinish(
      console, *frontend->display, *frontend->keys, console::HoldEndingSignals);
  int exitCode = end.exit.code;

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
  if (!end.internalError.empty()) return Fail(exitCode, "internal error: " + end.internalError);
  return exitCode;
}
