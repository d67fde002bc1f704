// applyform, headless, driven by a random key stream: between its steps MenuState stays
// within 1..7; every window of a document the viewer draws starts at a top line within
// 0..N-24; every application file it writes has its 41 lines ended by CR LF, the fixed
// lines as they stand and each answer within its field's limit. Runs in a directory of its
// own, emptied after each input.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "applyform/application_file.h"
#include "applyform/menu_bar.h"
#include "applyform/shell.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/headless/headless_display.h"
#include "console/key_script.h"
#include "console/key_source.h"
#include "screens/catalogue.h"
#include "screens/form_fields.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Checks each document window as the console draws it: "copy NAME SOURCE OFFSET COUNT".
class ViewerCheck final : public console::Trace {
 public:
  void Event(std::int64_t, std::string_view event) override {
    if (!event.starts_with("copy ")) return;
    event.remove_prefix(5);
    const std::string_view name = event.substr(0, event.find(' '));
    event.remove_prefix(std::min(event.size(), name.size() + 1));
    std::size_t source = 0;
    std::from_chars(event.data(), event.data() + event.size(), source);
    for (const screens::StoredImage* image :
         {&screens::AreasDocument, &screens::RulesDocument, &screens::NewsDocument,
          &screens::ContactDocument, &screens::InternetoDocument}) {
      if (image->name != name) continue;
      FUZZ_CHECK(source % console::RowBytes == 0);
      const int top = static_cast<int>(source / console::RowBytes);
      FUZZ_CHECK(top >= 0 && top <= std::max(0, image->rows - 24));
    }
  }
};

// One token of key script per input byte; Enter comes often, so runs reach the form's end.
std::string ScriptFrom(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view Tokens[] = {
      "Enter", "Enter", "Enter", "Enter", "Esc",  "Backspace", "Left",   "Right",
      "Up",    "Down",  "PgUp",  "PgDn",  "Home", "End",       "\"a/\"", "Tab"};
  std::string script;
  bool inGroup = false;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte >= 0xF0) {
      script += inGroup ? "] " : "[ ";  // keys typed ahead together
      inGroup = !inGroup;
    } else if (byte >= 0xE0) {
      script += "code:" + std::to_string(byte - 0xE0 + (i + 1 < size ? data[++i] : 0) % 16 * 16);
      script += ' ';
    } else if (byte == 0xDF) {
      script += "Ctrl-Break ";
    } else {
      script += Tokens[byte % 16];
      script += ' ';
    }
  }
  if (inGroup) script += "]";
  return script;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Limit(applyform::Answer answer) {
  return applyform::FormFields[static_cast<std::size_t>(answer)].limit;
}

void CheckApplicationFile(const std::string& bytes) {
  std::vector<std::string_view> lines;
  std::string_view rest = bytes;
  for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  FUZZ_CHECK(rest.empty());  // nothing after the last line end
  FUZZ_CHECK(lines.size() == applyform::FileLines.size());
  const std::size_t labelWidth = applyform::LabelNameWidth + applyform::LabelSeparator.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const applyform::FileLine& line = applyform::FileLines[i];
    const std::string_view text = lines[i];
    FUZZ_CHECK(text.find('\r') == std::string_view::npos);  // Enter ends a field
    switch (line.kind) {
      case applyform::FileLine::Kind::text:
        FUZZ_CHECK(text == line.text);
        break;
      case applyform::FileLine::Kind::labelled:
        FUZZ_CHECK(text.size() >= labelWidth && text.starts_with(line.text));
        FUZZ_CHECK(static_cast<int>(text.size() - labelWidth) <= Limit(line.answer));
        break;
      case applyform::FileLine::Kind::joined:
        FUZZ_CHECK(text.size() >= labelWidth + 1 && text.starts_with(line.text));
        FUZZ_CHECK(static_cast<int>(text.size() - labelWidth - 1) <=
                   Limit(line.answer) + Limit(line.second));
        break;
      case applyform::FileLine::Kind::answer:
        FUZZ_CHECK(static_cast<int>(text.size()) <= Limit(line.answer));
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each fuzzing process writes its files in a directory of its own.
  std::string pattern = (fs::temp_directory_path() / "applyform-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;  // longer streams only repeat what shorter ones reach
  console::KeyScript script;
  try {
    script = console::KeyScript::Parse(ScriptFrom(data, size));
  } catch (const console::KeyScriptError&) {
    FUZZ_CHECK(false);  // the stream is built from valid tokens only
  }
  console::HeadlessDisplay display;
  console::VirtualClock clock;
  ViewerCheck viewerCheck;
  console::ScriptOnlyKeys keys(std::move(script));
  console::Console console(display, clock, keys, &viewerCheck);
  // The program's own loop, with MenuState looked at between its steps.
  applyform::ProgramState state;
  try {
    console.ClearScreen();
    do {
      applyform::RunMenuBar(console, state);
      FUZZ_CHECK(state.MenuState >= 1 && state.MenuState <= 7);
      applyform::DispatchMenuItem(console, state);
      FUZZ_CHECK(state.MenuState >= 1 && state.MenuState <= 7);
      console.FlushKeyboard();
    } while (state.MenuState != 7);
  } catch (const console::ProgramExit& exit) {
    // The key stream ran out, Ctrl-Break, or a prefix holding "/" refused at the create.
    FUZZ_CHECK(exit.code == console::ExitScriptUsedUp || exit.code == console::ExitCtrlBreak ||
               exit.code == applyform::CodeRefusedName);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path())) {
    FUZZ_CHECK(entry.path().filename().string().ends_with(applyform::ApplicationFileSuffix));
    CheckApplicationFile(ReadAll(entry.path()));
    fs::remove(entry.path());
  }
  return 0;
}
