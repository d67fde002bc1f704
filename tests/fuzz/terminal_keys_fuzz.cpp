// The terminal key decoder on any bytes: what the whole input decodes to equals what the same
// bytes give arriving in chunks (the first input byte picks the chunk sizes), and every event
// is a key the PC keyboard has or Ctrl-Break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/terminal/terminal_keys.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using console::InputEvent;

// Key strings as terminfo announces them for xterm, so the description's path is tried too.
const std::vector<console::TerminalKeyString> TerminalKeys{
    {"\x1bOA", console::ExtendedKey(console::ScanUp)},
    {"\x1b[H", console::ExtendedKey(console::ScanHome)},
    {"\x1b[3~", console::ExtendedKey(console::ScanDelete)},
    {"\x1bOP", console::ExtendedKey(console::ScanCodeOf("F1"))},
};

struct Decoded {
  std::vector<InputEvent> events;
  int suspends = 0;
  int unmapped = 0;
};

// Feeds bytes to the decoder as the terminal display does: pending bytes wait for more
// until the input ends; a suspend request stops decoding until it is acted on.
void Feed(Decoded& out, std::string& pending, bool endOfInput) {
  while (!pending.empty()) {
    const console::KeyDecodeResult result =
        console::DecodeTerminalKeys(pending, endOfInput, TerminalKeys);
    FUZZ_CHECK(result.consumed <= pending.size());
    out.events.insert(out.events.end(), result.events.begin(), result.events.end());
    out.unmapped += result.unmapped;
    pending.erase(0, result.consumed);
    if (result.suspend) {
      ++out.suspends;
      continue;
    }
    // Without a suspend the decoder took all it could: the rest is one unfinished key.
    FUZZ_CHECK(result.incomplete == !pending.empty());
    if (endOfInput) FUZZ_CHECK(pending.empty() || result.consumed > 0);
    if (!endOfInput || result.consumed == 0) return;
  }
}

bool KnownScanCode(std::uint8_t scanCode) {
  for (const console::NamedKey& named : console::ExtendedKeys) {
    if (named.key.character == 0 && named.key.scanCode == scanCode) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t chunking = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  Decoded whole;
  std::string pending(bytes);
  Feed(whole, pending, false);
  Feed(whole, pending, true);
  FUZZ_CHECK(pending.empty());

  Decoded chunked;
  pending.clear();
  std::size_t at = 0;
  for (std::size_t step = 0; at < bytes.size(); ++step) {
    const std::size_t length = 1 + ((chunking >> (step % 8)) & 3) + (step % 3);
    pending.append(bytes.substr(at, length));
    at += length;
    Feed(chunked, pending, false);
  }
  Feed(chunked, pending, true);
  FUZZ_CHECK(pending.empty());

  FUZZ_CHECK(whole.events == chunked.events);
  FUZZ_CHECK(whole.suspends == chunked.suspends);
  FUZZ_CHECK(whole.unmapped == chunked.unmapped);
  for (const InputEvent& event : whole.events) {
    FUZZ_CHECK(event.kind == InputEvent::Kind::Key || event.kind == InputEvent::Kind::CtrlBreak);
    if (event.kind != InputEvent::Kind::Key) continue;
    // A character key has its code and no scan code; an extended key a known scan code.
    FUZZ_CHECK(event.key.character != 0 ? event.key.scanCode == 0
                                        : KnownScanCode(event.key.scanCode));
    FUZZ_CHECK(event.key.character != 26);  // Ctrl-Z is a suspend request, never a key
  }
  return 0;
}
