/*
 * Turns the command line into an Options value or a single error line. ParseOptions copies the
 * words into an argv for getopt_long, stores each value as it is met and returns at the first
 * error; the rule that spans several options is checked after the loop, so options may come in any
 * order. The helpers check the tone count and work out which option a message names. getopt_long
 * keeps its position in globals, so two threads must not parse at once.
 */
#include "comicshow/options.h"

#include <getopt.h>

#include <charconv>

// The browser build installs no documents; the native build names where they are installed.
#ifndef VANTORNET_DOC_DIR
#define VANTORNET_DOC_DIR "/usr/share/doc/vantornet"
#endif

namespace comicshow {

// The tone range and default are plain text here: keep them in step with MaxRecordedLoopTones and
// Options::loopTones.
const char* const UsageText =
    "Usage: comicshow [--trace FILE]\n"
    "       comicshow --headless [--record DIR] [--tones N] [--answer TEXT]...\n"
    "                 [--trace FILE]\n"
    "       comicshow --help | --version\n"
    "Plays the show in a window with its PC-speaker tones. An option's value is the\n"
    "next word or follows '=' (--tones=5); '--' ends the options.\n"
    "\n"
    "  --headless       run without a window or sound device, on a virtual clock\n"
    "  --record DIR     write DIR/title.png, starfield.png, comic.png and show.wav\n"
    "  --tones N        the key that leaves the tone loop arrives during tone N\n"
    "                   (1 to 10000, default 1)\n"
    "  --answer TEXT    a line typed at the final prompt, ended by Enter;\n"
    "                   repeatable (default: one empty line)\n"
    "  --trace FILE     log '<ms> <event> <args>' lines: tone, key, screen, exit\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "--record, --tones and --answer need --headless.\n"
    "\n"
    "Keys: any key leaves the opening tone loop; at the final prompt type a line\n"
    "and press Enter (Backspace takes back a character). Alt+Enter toggles full\n"
    "screen.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY            the X display for the window (or WAYLAND_DISPLAY)\n"
    "  SDL_VIDEODRIVER    the video driver SDL uses, by name\n"
    "  SDL_RENDER_DRIVER  the renderer SDL draws with (default: software)\n"
    "  SDL_AUDIODRIVER    the sound driver SDL uses (dummy: silent; disk: to a file)\n"
    "\n"
    "Exit status: 0 the show ended at its prompt; 1 no display; 2 bad command line,\n"
    "or an output that cannot be opened; 3 the window was closed; 74 an output failed\n"
    "while or after the show wrote it; 124 a headless run ran out of answers at the\n"
    "prompt; 128+N ended by signal N (130 SIGINT, 129 SIGHUP, 143 SIGTERM).\n"
    "\n"
    "The show in detail: " VANTORNET_DOC_DIR "/comicshow.md.gz\n";

namespace {

// Long-only options start at 256, above any character, so they cannot collide with a short
// option's letter or with the ':' and '?' that getopt_long returns. Help is 'h' so that -h and
// --help reach the same case.
enum OptionId : int {
  Help = 'h',
  Version = 256,
  Headless,
  Record,
  Tones,
  Answer,
  Trace,
};

// '+': parsing stops at the first operand; ':': a missing value is told apart.
constexpr const char* ShortOptions = "+:h";
constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},         {"version", no_argument, nullptr, Version},
    {"headless", no_argument, nullptr, Headless}, {"record", required_argument, nullptr, Record},
    {"tones", required_argument, nullptr, Tones}, {"answer", required_argument, nullptr, Answer},
    {"trace", required_argument, nullptr, Trace}, {nullptr, 0, nullptr, 0},
};

// The option getopt_long stopped at, as the user wrote it (without any "=value"). A long
// option is the word itself; a short one may sit in a cluster such as -hx.
std::string OffendingOption(const std::vector<char*>& argv, int next, int optionCode) {
  const std::string word = next > 0 ? argv[static_cast<std::size_t>(next) - 1] : "";
  // '--help=yes' gives '--help'; without an '=', find returns npos and substr keeps the whole
  // word.
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optionCode);
}

// getopt_long returns '?' for unknown and ambiguous words alike, so the prefix match is repeated
// here: '--he' fits help and headless and is ambiguous, '--x' fits nothing.
bool IsAmbiguous(const std::string& written) {
  if (!written.starts_with("--")) return false;
  const std::string prefix = written.substr(2);
  int matches = 0;
  for (const option& entry : LongOptions) {
    if (entry.name && std::string(entry.name).starts_with(prefix)) ++matches;
  }
  return matches > 1;
}

// from_chars skips no spaces, takes no '+' and reports an empty or overflowing number as an error;
// stop != end refuses '5x', and the range check '0' and '-3'.
std::optional<int> ParseTones(const std::string& text) {
  int tones = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, tones);
  if (error != std::errc() || stop != end || tones < 1 || tones > MaxRecordedLoopTones) {
    return std::nullopt;
  }
  return tones;
}

ParsedOptions Fail(std::string message) {
  return ParsedOptions{std::nullopt, std::move(message)};
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  // getopt_long wants a writable argv it may reorder: a copy, with a program name first.
  std::vector<std::string> words{"comicshow"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Options options;
  bool sawTones = false;
  optind = 0;  // 0, not 1: glibc then starts afresh, as every call here must
  opterr = 0;  // the messages are ours, one line each
  for (int id; (id = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr)) != -1;) {
    // optarg is null for an option without a value, and a std::string cannot be built from null.
    const std::string value = optarg ? optarg : "";
    switch (id) {
      case Help:
        options.help = true;
        break;
      case Version:
        options.version = true;
        break;
      case Headless:
        options.headless = true;
        break;
      case Record:
        // An empty directory stands for "not given" in the checks below and in main, so it cannot
        // be accepted as a value.
        if (value.empty()) return Fail("--record needs a directory");
        options.recordDirectory = value;
        break;
      case Tones: {
        const std::optional<int> tones = ParseTones(value);
        if (!tones) {
          return Fail("--tones needs a whole number from 1 to " +
                      std::to_string(MaxRecordedLoopTones) + ", not '" + value + "'");
        }
        options.loopTones = *tones;
        // loopTones alone cannot tell '--tones 1' from the default.
        sawTones = true;
        break;
      }
      case Answer:
        options.answers.push_back(value);
        break;
      case Trace:
        if (value.empty()) return Fail("--trace needs a file name");
        options.traceFile = value;
        break;
      case ':':
        return Fail("option '" + OffendingOption(argv, optind, optopt) + "' needs a value");
      default: {
        const std::string written = OffendingOption(argv, optind, optopt);
        // A known option is named in optopt only when it was given a value it does not take.
        if (optopt != 0 && written.starts_with("--")) {
          return Fail("option '" + written + "' takes no value");
        }
        return Fail(std::string(IsAmbiguous(written) ? "ambiguous" : "unknown") + " option '" +
                    written + "'");
      }
    }
  }
  // An operand ends the parsing, so options after it are never read. The '+' also keeps argv in
  // its order, which lets optind index words.
  if (optind < argc) {
    return Fail("unexpected argument '" + words[static_cast<std::size_t>(optind)] + "'");
  }
  // Help and version come before the --headless rule: '--help --tones 5' shows the help, while
  // '--help --tones 0' has already failed in the loop.
  if (options.help || options.version) return ParsedOptions{options, {}};
  if (!options.headless &&
      (!options.recordDirectory.empty() || sawTones || !options.answers.empty())) {
    return Fail("--record, --tones and --answer need --headless");
  }
  // Filled in only after the check above, which would otherwise take the default for an --answer
  // and refuse a plain windowed run.
  if (options.answers.empty()) options.answers.push_back("");
  return ParsedOptions{options, {}};
}

}  // namespace comicshow
