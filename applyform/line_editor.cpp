#include "applyform/line_editor.h"

#include <algorithm>
#include <cstdint>

#include "console/keys.h"

namespace applyform {

namespace {

// The colours of an empty field's dots in the page images, and of typed text.
constexpr int DotColor = 8;     // dark grey
constexpr int TypedColor = 15;  // white

}  // namespace

std::string ReadFieldText(console::Console& console, int limit) {
  const std::size_t most = static_cast<std::size_t>(std::clamp(limit, 0, MaxTextLength));
  std::string text;
  for (;;) {
    const std::uint8_t key = console.ReadKey();
    if (key == console::KeyEnter) return text;
    if (key == console::KeyBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      // Step back, put the field's dot back in its own dark grey, and stand on it. The step
      // is one column whatever the removed character did on screen.
      console.SetTextColor(DotColor);
      console.WriteChar(console::KeyBackspace);
      console.WriteChar('.');
      console.WriteChar(console::KeyBackspace);
      console.SetTextColor(TypedColor);
      continue;
    }
    if (text.size() < most) {
      text += static_cast<char>(key);
      // Plain WriteChar: control codes act on the screen as the console writer defines.
      console.WriteChar(key);
    }
  }
}

}  // namespace applyform
