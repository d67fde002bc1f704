// The key-script parser on any text: it either refuses with a short message that holds no
// control bytes, or gives items of real keys, no more keys than the script has bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/key_script.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  console::KeyScript script;
  try {
    script = console::KeyScript::Parse(text);
  } catch (const console::KeyScriptError& error) {
    FUZZ_CHECK(!error.message.empty());
    // The offending text is quoted cut short: each of its characters is at most four bytes
    // written as \xNN, so the message stays within a few hundred bytes.
    FUZZ_CHECK(error.message.size() < 700);
    for (char byte : error.message) FUZZ_CHECK(static_cast<unsigned char>(byte) >= 0x20);
    return 0;
  }
  std::size_t keys = 0;
  while (!script.Empty()) {
    const console::ScriptItem item = script.TakeNext();
    FUZZ_CHECK(!item.empty());
    for (const console::InputEvent& event : item) {
      FUZZ_CHECK(event.kind == console::InputEvent::Kind::Key ||
                 event.kind == console::InputEvent::Kind::CtrlBreak);
      ++keys;
    }
  }
  FUZZ_CHECK(keys <= size);
  return 0;
}
