// comicshow's screen and line input with random arguments: drawing primitives, text and the
// cursor called with any numbers, then ReadLine fed any keys. Nothing may land outside the
// 640x350 model (the sanitizers watch the memory), every pixel stays an attribute 0-15, the
// text cursor stays on the 80x25 grid (or just past its last column), and a line read is at most
// 255 characters without a comma outside quotes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comicshow/headless/headless_backend.h"
#include "comicshow/machine/machine.h"
#include "comicshow/machine/screen.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Mostly near the screen, sometimes far outside it, negative included.
  int Number() {
    const auto high = static_cast<std::int8_t>(Byte());
    const int low = Byte();
    return high % 4 == 0 ? high * 1000 + low : (high % 8) * 256 + low - 512;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Column 81 is the place after a character written in column 80: the next one wraps first.
void CheckCursor(const comicshow::Screen& screen) {
  FUZZ_CHECK(screen.CursorRow() >= 1 && screen.CursorRow() <= comicshow::TextRows);
  FUZZ_CHECK(screen.CursorColumn() >= 1 && screen.CursorColumn() <= comicshow::TextColumns + 1);
}

void CheckScreen(const comicshow::Screen& screen) {
  for (std::uint8_t pixel : screen.Pixels()) FUZZ_CHECK(pixel < 16);
  CheckCursor(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return -1;
  Bytes bytes(data, size);
  comicshow::HeadlessSettings settings;
  settings.answers.clear();
  comicshow::HeadlessBackend backend(settings);
  comicshow::Machine machine(backend, nullptr);
  comicshow::Screen& screen = machine.Display();
  screen.SetGraphicsMode();
  // Drawing calls until a zero byte; then the rest of the input is typed at the prompt.
  for (std::uint8_t call; !bytes.Empty() && (call = bytes.Byte()) != 0;) {
    switch (call % 9) {
      case 0:
        screen.DrawLine(bytes.Number(), bytes.Number(), bytes.Number(), bytes.Number(),
                        bytes.Number() % 20 - 2);
        break;
      case 1:
        screen.FillBox(bytes.Number(), bytes.Number(), bytes.Number(), bytes.Number(),
                       bytes.Number() % 20 - 2);
        break;
      case 2:
        screen.DrawCircle(bytes.Number(), bytes.Number(), bytes.Number() % 5000 / 7.0,
                          bytes.Number() % 20 - 2);
        break;
      case 3:
        screen.LocateText(bytes.Number() % 40, bytes.Number() % 100);
        break;
      case 4: {
        std::string text;
        for (int n = bytes.Byte() % 100; n > 0; --n) text += static_cast<char>(bytes.Byte());
        screen.PrintText(text);
        break;
      }
      case 5:
        screen.PrintLine(std::string(bytes.Byte() % 90, '*'));
        break;
      case 6:
        screen.SetDrawColors(bytes.Number() % 40 - 4, bytes.Number() % 40 - 4);
        break;
      case 7:
        screen.EraseBack();
        break;
      case 8:
        screen.NewLine();
        break;
    }
    CheckCursor(screen);
  }
  CheckScreen(screen);
  // The typist's line: the bytes as typed characters (Enter included where they hold 13),
  // then Enter; a line with a comma outside quotes is asked for again.
  std::string typed;
  while (!bytes.Empty()) typed += static_cast<char>(bytes.Byte());
  std::vector<std::string> answers;
  std::string line;
  for (char c : typed) {
    if (c == '\r') {
      answers.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  answers.push_back(line);
  comicshow::HeadlessSettings typing;
  typing.answers = answers;
  comicshow::HeadlessBackend typist(typing);
  comicshow::Machine prompted(typist, nullptr);
  prompted.Display().SetGraphicsMode();
  try {
    const std::string read = prompted.ReadLine("prompt");
    FUZZ_CHECK(read.size() <= 255);
    FUZZ_CHECK(!comicshow::HasUnquotedComma(read));
  } catch (const comicshow::ProgramEnd& end) {
    FUZZ_CHECK(end.exitCode == comicshow::ExitAnswersUsedUp);
  }
  CheckScreen(prompted.Display());
  return 0;
}
