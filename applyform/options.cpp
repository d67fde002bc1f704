/*
 * Turns the words of a command line into a checked set of options, or into one line saying why
 * they are refused. ParseOptions feeds a private copy of the words to getopt_long, whose returned
 * code leads each option to its case. A value is checked as it is read, while the rules on which
 * options go together wait until the loop has seen them all. The first problem found ends the
 * parse. getopt_long keeps its place and findings in the globals optind, optarg and optopt, which
 * the loop and its messages read, so two threads must not parse at once.
 */
#include "applyform/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

// The browser build installs no documents; the native build names where they are installed.
#ifndef VANTORNET_DOC_DIR
#define VANTORNET_DOC_DIR "/usr/share/doc/vantornet"
#endif

namespace applyform {

// One literal joined from its pieces at compile time, so VANTORNET_DOC_DIR has to be a string
// literal too. Nothing ties this text to LongOptions: an option added or changed there has to be
// described here by hand.
const char* const UsageText =
    "Usage: applyform [--window] [--keys SCRIPT|@FILE] [--screenshot FILE]\n"
    "                 [--trace FILE]\n"
    "       applyform --headless [--keys SCRIPT|@FILE] [--screenshot FILE]\n"
    "                 [--trace FILE]\n"
    "       applyform --door [FILE] [--telnet] [--idle-minutes N] [--keys ...]\n"
    "       applyform --export-screens DIR\n"
    "       applyform --help | --version\n"
    "Apply to the Vantornet mail network: a full-screen 80x25 text program.\n"
    "With no options it runs in the terminal. An option's value is the next word\n"
    "or follows '=' (--keys=Enter); '--' ends the options.\n"
    "\n"
    "  --headless            run without a terminal, on a virtual clock; keys come\n"
    "                        only from --keys, and the run ends with code 124 when\n"
    "                        they run out\n"
    "  --window              run in a window of its own, drawn as a VGA screen\n"
    "                        (needs DISPLAY or WAYLAND_DISPLAY); Alt+Enter toggles\n"
    "                        full screen, closing it is Ctrl-Break\n"
    "  --keys SCRIPT         type these keys first (in the terminal the keyboard\n"
    "  --keys @FILE          takes over after them): key names Enter Esc Backspace\n"
    "                        Tab Up Down Left Right PgUp PgDn Home End Insert Delete\n"
    "                        F1..F12 Ctrl-Break, \"text\" (\\\" and \\\\ escape),\n"
    "                        code:N (0-255), and [ ... ] for keys typed ahead;\n"
    "                        FILE: a file or a pipe of at most 1 MB\n"
    "  --screenshot FILE     when the run ends, write the screen: FILE.bin (the\n"
    "                        4000 bytes of the text screen), .txt (UTF-8),\n"
    "                        .ans (ANSI art) or .png\n"
    "  --trace FILE          write one line per console event: <ms> <event> <args>\n"
    "  --door                serve a BBS caller on standard input and output, in\n"
    "                        ANSI-BBS with code page 437 (see door.md.gz below)\n"
    "  --door FILE           the same as a DOOR32.SYS or DOOR.SYS drop file says:\n"
    "  --door=FILE           on the socket it names (comm type 2: telnet, as\n"
    "                        --telnet), for the caller's time left\n"
    "  --telnet              with --door: the connection is raw TCP from a telnet\n"
    "                        client (inetd, socat)\n"
    "  --idle-minutes N      with --door: end the session after N minutes (a decimal)\n"
    "                        without a key, telling the caller in one line (10)\n"
    "  --export-screens DIR  write every stored screen as DIR/NAME.bin, .ans, .png\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Keys: Right and Left move the menu highlight, Enter chooses; Up, Down, PgUp,\n"
    "PgDn, Home and End scroll a document, Esc or Enter close it; in the form type,\n"
    "Backspace takes back a character, Enter ends the field. Ctrl-C is Ctrl-Break.\n"
    "\n"
    "The answers go to XXX-vnt!.app in the current directory, XXX being the prefix\n"
    "typed last. Quote the name in a shell: 'XXX-vnt!.app', or './-vnt!.app' for an\n"
    "empty prefix.\n"
    "\n"
    "Environment:\n"
    "  TERM                  the terminal's type, looked up in terminfo\n"
    "  COLORTERM             truecolor or 24bit: the 16 colours exactly\n"
    "  ESCDELAY              milliseconds a lone Escape waits for the rest of a key\n"
    "                        (default 25; 100 with --door)\n"
    "  DISPLAY               the X display --window opens on (or WAYLAND_DISPLAY)\n"
    "  SDL_VIDEODRIVER       with --window: the video driver SDL uses, by name\n"
    "  SDL_RENDER_DRIVER     with --window: SDL's renderer (default: software)\n"
    "  SDL_AUDIODRIVER       with --window: the sound driver for the bell\n"
    "  SOURCE_DATE_EPOCH     the date in exported art's SAUCE records\n"
    "\n"
    "Exit status: 0 after Quit!; 255 after Ctrl-Break (or the window closed); 1\n"
    "without a terminal (with --window: without a display; with --door: a drop file\n"
    "or its connection that cannot be used, or a caller without ANSI); 2 a bad\n"
    "command line, or an output (--screenshot, --trace, --export-screens) that\n"
    "cannot be opened; 3, 4, 5, 6, 8, 31, 101, 152, 160 the application file cannot\n"
    "be written (the run-time error code); 70 an internal error; 74 an output\n"
    "failed while or after the run wrote it; 124 a headless key script ran out; 125\n"
    "a door session's idle time or the caller's time left ran out; 128+N after\n"
    "signal N (129 SIGHUP, also when a door caller hangs up; 143 SIGTERM).\n"
    "\n"
    "Documents, with the others beside them:\n"
    "  " VANTORNET_DOC_DIR
    "/door.md.gz  the door and how to set it up\n"
    "  " VANTORNET_DOC_DIR "/application-file.md.gz  the file and its errors\n";

namespace {

// The codes getopt_long returns. Help is the letter itself, so -h and --help reach the same case;
// the others start at 256, above every character, and so cannot be mistaken for a short option or
// for getopt's own ':' and '?'.
enum OptionId : int {
  Help = 'h',
  Version = 256,
  Headless,
  Window,
  Keys,
  Screenshot,
  Trace,
  ExportScreens,
  Door,
  Telnet,
  IdleMinutes,
};

// '+': parsing stops at the first operand; ':': a missing value is told apart.
constexpr const char* ShortOptions = "+:h";
// With a null third field getopt_long returns the fourth as the option's code. The all-null entry
// marks the end of the table and has to stay last; IsAmbiguous skips it by its null name.
constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, Help},
    {"version", no_argument, nullptr, Version},
    {"headless", no_argument, nullptr, Headless},
    {"window", no_argument, nullptr, Window},
    {"keys", required_argument, nullptr, Keys},
    {"screenshot", required_argument, nullptr, Screenshot},
    {"trace", required_argument, nullptr, Trace},
    {"export-screens", required_argument, nullptr, ExportScreens},
    {"door", optional_argument, nullptr, Door},
    {"telnet", no_argument, nullptr, Telnet},
    {"idle-minutes", required_argument, nullptr, IdleMinutes},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long stopped at, as the user wrote it (without any "=value"). A long
// option is the word itself; a short one may sit in a cluster such as -hx.
std::string OffendingOption(const std::vector<char*>& argv, int next, int optionCode) {
  // getopt_long has already stepped past a long option it refuses, so the word lies just before
  // next: "--foo=3" at index 1 leaves next at 2, and "--foo" is returned. Without an '=' find
  // gives npos and the whole word is kept.
  const std::string word = next > 0 ? argv[static_cast<std::size_t>(next) - 1] : "";
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optionCode);
}

// getopt_long gives the same answer for an unknown and an ambiguous long option; counting the
// table names that begin with the written one tells them apart. "--he" fits help and headless, so
// it is ambiguous; "--foo" fits none. Meant for options already refused, since an exact name can
// also begin a longer one.
bool IsAmbiguous(const std::string& written) {
  if (!written.starts_with("--")) return false;
  const std::string prefix = written.substr(2);
  int matches = 0;
  for (const option& entry : LongOptions) {
    if (entry.name && std::string(entry.name).starts_with(prefix)) ++matches;
  }
  return matches > 1;
}

// The match is case-sensitive, and a path that is nothing but an extension, such as ".png", is
// refused by the strict size test. The four endings have to agree with those WriteScreenshot
// handles.
bool HasScreenshotExtension(const std::string& path) {
  for (const char* extension : {".bin", ".txt", ".ans", ".png"}) {
    const std::string ext = extension;
    if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
      return true;
    }
  }
  return false;
}

// A positive number of minutes, decimals allowed, at most a day.
std::optional<double> ParseMinutes(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // Comparing end with the end of the text refuses trailing characters, as in "5x". Empty text
  // would pass that comparison and needs its own test. strtod also reads "inf" and "nan", which
  // isfinite turns away, and errno reports a number out of double's range. So "0.5" and "1440"
  // pass, "0" and "1441" do not.
  if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value) ||
      value <= 0 || value > 24 * 60) {
    return std::nullopt;
  }
  return value;
}

// Leaves options empty, which is how the caller recognises a refusal; nothing parsed up to then is
// handed on.
ParsedOptions Fail(std::string message) {
  return ParsedOptions{std::nullopt, std::move(message)};
}

}  // namespace

// Options apply in the order given, and a repeated one replaces its earlier value. --help and
// --version only set a flag here, so a mistake after them still refuses the command line.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  // getopt_long wants a writable argv it may reorder: a copy, with a program name first.
  std::vector<std::string> words{"applyform"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once words is complete: adding a word later could move the strings
  // and leave argv pointing at freed memory.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Options options;
  optind = 0;  // 0, not 1: glibc then starts afresh, as every call here must
  opterr = 0;  // the messages are ours, one line each
  for (int id; (id = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr)) != -1;) {
    // optarg is null for an option given no value, which becomes empty text here. Door looks at
    // optarg itself, to tell a plain --door from "--door=".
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
      case Window:
        options.window = true;
        break;
      case Keys: {
        try {
          // A file is refused when it is a directory, a device or larger than the limit.
          const std::string script =
              value.starts_with("@") ? console::ReadKeyScriptFile(value.substr(1)) : value;
          // Parsed now and not when the first key is wanted, so that a bad script is refused
          // before main opens a display.
          options.keys = console::KeyScript::Parse(script);
        } catch (const console::KeyScriptError& error) {
          return Fail("--keys: " + error.message);
        }
        break;
      }
      case Screenshot:
        // Checked here because the screenshot is written only when the run is over, too late to
        // refuse a name.
        if (!HasScreenshotExtension(value)) {
          return Fail("--screenshot needs a file ending in .bin, .txt, .ans or .png, not '" +
                      value + "'");
        }
        options.screenshotPath = value;
        break;
      case Trace:
        if (value.empty()) return Fail("--trace needs a file name");
        options.tracePath = value;
        break;
      case ExportScreens:
        if (value.empty()) return Fail("--export-screens needs a directory");
        options.exportDir = value;
        break;
      case Door:
        options.door = true;
        // getopt_long passes on an optional value only when it is joined with '='. For "--door
        // FILE" the next word is therefore examined by hand, and one starting with '-' is left to
        // be read as an option.
        if (optarg != nullptr) {
          if (value.empty()) return Fail("--door= needs a drop file name");
          options.doorDropFile = value;
        } else if (optind < argc && argv[static_cast<std::size_t>(optind)][0] != '-') {
          // The one operand the program takes: the drop file, right after --door.
          options.doorDropFile = argv[static_cast<std::size_t>(optind)];
          // Without this step getopt_long would stop at the drop file as an operand: in "--door
          // FILE --telnet" the --telnet would go unread and FILE would be refused as unexpected.
          ++optind;
        }
        break;
      case Telnet:
        options.telnet = true;
        break;
      case IdleMinutes: {
        const std::optional<double> minutes = ParseMinutes(value);
        if (!minutes) {
          return Fail("--idle-minutes needs a number of minutes above 0 (up to 1440), not '" +
                      value + "'");
        }
        options.idleMinutes = minutes;
        break;
      }
      // Reached when the value is missing at the end of the line, as in a final "--keys". In
      // "--keys --trace" the second word is taken as the value instead.
      case ':':
        return Fail("option '" + OffendingOption(argv, optind, optopt) + "' needs a value");
      // Takes what getopt_long refuses with '?': an unknown option, an ambiguous abbreviation, or
      // a value given to a flag. "--window=1" leaves Window's code in optopt; an unknown or
      // ambiguous long option leaves 0 there.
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
  // optind now stands at the first word not consumed, be it an operand or what follows "--". It
  // can index words as well as argv, because the '+' in ShortOptions keeps getopt_long from
  // reordering.
  if (optind < argc) {
    return Fail("unexpected argument '" + words[static_cast<std::size_t>(optind)] + "'");
  }
  if (options.headless && options.window) return Fail("--window and --headless exclude each other");
  // idleMinutes is tested for being present, not for its value. When both options lack --door, the
  // message names --telnet.
  if (!options.door && (options.telnet || options.idleMinutes)) {
    return Fail(std::string(options.telnet ? "--telnet" : "--idle-minutes") +
                " works only with --door");
  }
  // One conflicting option is named, in the order headless, window, export. --export-screens
  // together with --window or --headless passes: main exports and returns before it opens a
  // display.
  if (options.door && (options.headless || options.window || options.exportDir)) {
    return Fail(std::string("--door cannot be combined with ") + (options.headless ? "--headless"
                                                                  : options.window
                                                                      ? "--window"
                                                                      : "--export-screens"));
  }
  return ParsedOptions{options, {}};
}

}  // namespace applyform
