// comicshow: the title card and its tones, the starfield, the comic panel.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/trace.h"
#include "comicshow/options.h"
#include "comicshow/show.h"
#include "comicshow/window/window_module.h"

namespace {

// Makes sure before the show that a file it will write at a later moment can be written.
bool CheckWritable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace comicshow;
  // A write into a pipe whose reader has gone, or past the largest file allowed, fails where
  // it is checked (and is reported) instead of the signal ending the show.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "comicshow: %s (see comicshow --help)\n", parsed.error.c_str());
    return UsageExitCode;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("comicshow %s\n%s\n%s\n", COMICSHOW_VERSION, VANTORNET_COPYRIGHT,
                VANTORNET_LICENSE);
    return 0;
  }

  // The record directory first: a trace may be asked for inside it.
  if (options.headless && !options.recordDirectory.empty()) {
    const std::filesystem::path directory = options.recordDirectory;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && !std::filesystem::is_directory(directory, error) && !error) {
      error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
      std::fprintf(stderr, "comicshow: cannot create %s: %s\n", options.recordDirectory.c_str(),
                   error.message().c_str());
      return UsageExitCode;
    }
    for (const char* name : RecordedFileNames) {
      if (!CheckWritable(directory / name)) return UsageExitCode;
    }
  }

  std::unique_ptr<Trace> trace;
  if (!options.traceFile.empty()) {
    trace = std::make_unique<Trace>(options.traceFile);
    if (!trace->Ok()) {
      std::fprintf(stderr, "comicshow: cannot write %s: %s\n", options.traceFile.c_str(),
                   std::strerror(trace->Error()));
      return UsageExitCode;
    }
  }

  std::unique_ptr<Backend> backend;
  if (options.headless) {
    HeadlessSettings settings;
    settings.loopKeyTone = options.loopTones;
    settings.answers = options.answers;
    settings.recordDirectory = options.recordDirectory;
    backend = std::make_unique<HeadlessBackend>(std::move(settings));
  } else {
    std::string error;
    backend = LoadWindowBackend(error);
    if (!backend) {
      std::fprintf(stderr, "comicshow: %s\n", error.c_str());
      return NoWindowExitCode;
    }
  }
  Machine machine(*backend, trace.get());
  int exitCode = PlayShow(machine);
  if (trace && !trace->Close()) {
    std::fprintf(stderr, "comicshow: cannot write %s: %s\n", options.traceFile.c_str(),
                 std::strerror(trace->Error()));
    exitCode = OutputFailedExitCode;
  }
  return exitCode;
}
