#include "options.h"

#include <charconv>

namespace comicshow {

const char* const UsageText =
    "Usage: comicshow [--trace FILE]\n"
    "       comicshow --headless [--record DIR] [--tones N] [--answer TEXT]... [--trace FILE]\n"
    "       comicshow --help | --version\n"
    "\n"
    "Plays the show in a window with its PC-speaker tones. Any key leaves the opening\n"
    "tone loop; Enter at the final prompt ends the show. Alt+Enter toggles full screen.\n"
    "\n"
    "  --headless       run without a window or sound device, on a virtual clock\n"
    "  --record DIR     write DIR/title.png, starfield.png, comic.png and show.wav\n"
    "  --tones N        the key that leaves the tone loop arrives during tone N (default 1)\n"
    "  --answer TEXT    a line typed at the final prompt, ended by Enter; repeatable\n"
    "                   (default: one empty line)\n"
    "  --trace FILE     log '<ms> <event> <args>' lines: tone, key, screen, exit\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 the show ended at its prompt; 1 no display; 2 bad command line, or\n"
    "an output that cannot be opened; 3 the window was closed; 74 an output failed while\n"
    "or after the show wrote it; 124 a headless run ran out of answers at the prompt;\n"
    "128+N ended by signal N.\n";

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool sawTones = false;
  auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string* {
      return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--record" || argument == "--trace" || argument == "--answer" ||
               argument == "--tones") {
      const std::string* text = value();
      if (!text) return fail(argument + " needs a value");
      if (argument == "--record") {
        if (text->empty()) return fail("--record needs a directory");
        options.recordDirectory = *text;
      } else if (argument == "--trace") {
        if (text->empty()) return fail("--trace needs a file name");
        options.traceFile = *text;
      } else if (argument == "--answer") {
        options.answers.push_back(*text);
      } else {
        int tones = 0;
        const char* end = text->data() + text->size();
        const auto [stop, error] = std::from_chars(text->data(), end, tones);
        if (error != std::errc() || stop != end || tones < 1 || tones > MaxRecordedLoopTones) {
          return fail("--tones needs a whole number from 1 to " +
                      std::to_string(MaxRecordedLoopTones) + ", not '" + *text + "'");
        }
        options.loopTones = tones;
        sawTones = true;
      }
    } else if (argument.starts_with("-")) {
      return fail("unknown option '" + argument + "'");
    } else {
      return fail("unexpected argument '" + argument + "'");
    }
  }
  if (options.help || options.version) return ParsedOptions{options, {}};
  if (!options.headless &&
      (!options.recordDirectory.empty() || sawTones || !options.answers.empty())) {
    return fail("--record, --tones and --answer need --headless");
  }
  if (options.answers.empty()) options.answers.push_back("");
  return ParsedOptions{options, {}};
}

}  // namespace comicshow
