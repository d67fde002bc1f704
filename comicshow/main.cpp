// comicshow: the title card and its tones, the starfield, the comic panel.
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

#include "comicshow/backend.h"
#include "comicshow/machine/exit_codes.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/trace.h"
#include "comicshow/options.h"
#include "comicshow/record/output_files.h"
#include "comicshow/record/recorder.h"
#include "comicshow/show.h"

namespace {

// Makes sure before the show that a file it will write at a later moment can be written,
// creating nothing: a show refused before it starts leaves no file behind.
bool CheckWritable(const std::string& path, bool replacesLinks = false) {
  if (const std::string why = comicshow::WhyNotWritable(path, replacesLinks); !why.empty()) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  return true;
}

// What --help and --version print; 74 with the usual message when standard output cannot
// take it (closed, a full disk).
int PrintInformation(const std::string& text, bool outputWasClosed) {
  errno = EBADF;
  if (outputWasClosed || std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "comicshow: cannot write to standard output: %s\n", std::strerror(errno));
    return comicshow::ExitOutputFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace comicshow;
  // A write into a pipe whose reader has gone, or past the largest file allowed, fails where
  // it is checked (and is reported) instead of the signal ending the show.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // No file the show opens may take the place of a closed standard stream.
  const bool outputWasClosed = FillClosedStandardStreams();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "comicshow: %s (see comicshow --help)\n", parsed.error.c_str());
    return ExitUsage;
  }
  const Options& options = *parsed.options;
  if (options.help) return PrintInformation(UsageText, outputWasClosed);
  if (options.version) {
    return PrintInformation(std::string("comicshow ") + COMICSHOW_VERSION + "\n" +
                                VANTORNET_COPYRIGHT + "\n" + VANTORNET_LICENSE + "\n",
                            outputWasClosed);
  }

  // The record directory first: a trace may be asked for inside it.
  if (options.headless && !options.recordDirectory.empty()) {
    bool made = false;
    if (const int error = MakeDirectories(options.recordDirectory, &made); error != 0) {
      std::fprintf(stderr, "comicshow: cannot create %s: %s\n", options.recordDirectory.c_str(),
                   std::strerror(error));
      return ExitUsage;
    }
    // A folder just made holds nothing: whether files may be made in it (a umask may have
    // left it without write permission) is all there is to check, and the first name tells.
    for (const char* name : RecordedFileNames) {
      if (!CheckWritable(PathIn(options.recordDirectory, name), true)) return ExitUsage;
      if (made) break;
    }
  }

  if (!options.traceFile.empty() && !CheckWritable(options.traceFile)) return ExitUsage;

  std::unique_ptr<Trace> trace;
  if (!options.traceFile.empty()) {
    // Opened without waiting for a named pipe's reader (one with none fails at once).
    std::FILE* file = OpenTraceFile(options.traceFile);
    trace = std::make_unique<Trace>(file, file == nullptr ? errno : 0);
    if (!trace->Ok()) {
      std::fprintf(stderr, "comicshow: cannot write %s: %s\n", options.traceFile.c_str(),
                   std::strerror(trace->Error()));
      return ExitUsage;
    }
  }

  std::string error;
  std::optional<ShowBackend> opened = OpenBackend(options, error);
  if (!opened) {
    std::fprintf(stderr, "comicshow: %s\n", error.c_str());
    return ExitNoDisplay;
  }
  Machine machine(*opened->backend, trace.get(), opened->recorder.get());
  int exitCode = PlayShow(machine);
  if (trace && !trace->Close()) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", options.traceFile.c_str(),
                 std::strerror(trace->Error()));
    exitCode = ExitOutputFailed;
  }
  return exitCode;
}
