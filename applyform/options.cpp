#include "applyform/options.h"

#include "console/key_script.h"

namespace applyform {

const char* const UsageText =
    "Usage: applyform [OPTION]...\n"
    "Apply to the Vantornet mail network: a full-screen 80x25 text program.\n"
    "With no options it runs in the terminal.\n"
    "\n"
    "  --headless           run without a terminal, on a virtual clock; keys come only\n"
    "                       from --keys, and the run ends with code 124 when they run out\n"
    "  --keys SCRIPT        type these keys first (in the terminal the keyboard takes over\n"
    "  --keys @FILE         after them): key names Enter Esc Backspace Tab Up Down Left\n"
    "                       Right PgUp PgDn Home End Insert Delete F1..F12 Ctrl-Break,\n"
    "                       \"text\" (\\\" and \\\\ escape), code:N (0-255), and [ ... ] for\n"
    "                       keys typed ahead all at once; FILE: at most 1 MB\n"
    "  --screenshot FILE    when the run ends, write the screen: FILE.bin (the 4000 bytes of\n"
    "                       the text screen), .txt (UTF-8), .ans (ANSI art) or .png\n"
    "  --trace FILE         write one line per console event: <ms> <event> <args>\n"
    "  --export-screens DIR write every stored screen as DIR/NAME.bin, .ans and .png\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 after Quit!, 255 after Ctrl-Break, a run-time error code (for example\n"
    "5 or 101) when the application file cannot be written, 1 without a terminal,\n"
    "2 for a bad command line or an output that cannot be opened, 74 when an output\n"
    "fails while or after the run writes it, 124 when a headless key script runs out,\n"
    "128+N after signal N.\n";

namespace {

bool HasScreenshotExtension(const std::string& path) {
  for (const char* extension : {".bin", ".txt", ".ans", ".png"}) {
    const std::string ext = extension;
    if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
      return true;
    }
  }
  return false;
}

std::string ReadScriptFile(const std::string& path) {
  try {
    return console::ReadKeyScriptFile(path);
  } catch (const console::KeyScriptError& error) {
    throw OptionsError{error.message};
  }
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw OptionsError{"option " + arg + " needs a value"};
      return args[++i];
    };
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--keys") {
      std::string script = value();
      options.keys = script.starts_with("@") ? ReadScriptFile(script.substr(1)) : script;
    } else if (arg == "--screenshot") {
      options.screenshotPath = value();
      if (!HasScreenshotExtension(*options.screenshotPath)) {
        throw OptionsError{"--screenshot needs a file ending in .bin, .txt, .ans or .png"};
      }
    } else if (arg == "--trace") {
      options.tracePath = value();
    } else if (arg == "--export-screens") {
      options.exportDir = value();
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      throw OptionsError{"unknown option " + arg + " (see --help)"};
    }
  }
  return options;
}

}  // namespace applyform
