// comicshow: the title card and its tones, the starfield, the comic panel.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "headless.h"
#include "machine.h"
#include "options.h"
#include "sdl_backend.h"
#include "show.h"
#include "trace.h"

int main(int argc, char** argv) {
  using namespace comicshow;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseOptions(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "comicshow: %s (see comicshow --help)\n", parsed.error.c_str());
    return 2;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("comicshow %s\n", COMICSHOW_VERSION);
    return 0;
  }

  // The record directory first: a trace may be asked for inside it.
  if (options.headless && !options.recordDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.recordDirectory, error);
    if (error) {
      std::fprintf(stderr, "comicshow: cannot create %s: %s\n", options.recordDirectory.c_str(),
                   error.message().c_str());
      return 1;
    }
  }

  std::unique_ptr<Trace> trace;
  if (!options.traceFile.empty()) {
    trace = std::make_unique<Trace>(options.traceFile);
    if (!trace->Ok()) {
      std::fprintf(stderr, "comicshow: cannot write %s\n", options.traceFile.c_str());
      return 1;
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
    backend = SdlBackend::Open(error);
    if (!backend) {
      std::fprintf(stderr, "comicshow: %s\n", error.c_str());
      return 1;
    }
  }
  Machine machine(*backend, trace.get());
  return PlayShow(machine);
}
