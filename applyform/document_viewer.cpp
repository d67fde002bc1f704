/*
 * Shows one stored document below a header picture and scrolls it by single keys until Escape or
 * Enter. ViewDocument holds the top line and runs the loop: a key goes to ApplyScrollKey, which
 * works out the next top line without touching the screen, and DrawDocumentWindow then copies the
 * rows from that line on.
 */
#include "applyform/document_viewer.h"

#include "console/keys.h"
#include "screens/catalogue.h"

namespace applyform {

namespace {

constexpr int WindowOffset = 5 * console::RowBytes;  // row 6
// Taller than the five rows above the window, so the header covers rows 6 to 16 too and has to be
// drawn before the document, or it would overwrite it.
constexpr int HeaderBytes = 16 * console::RowBytes;

// Item 1 has no case of its own: it and each number outside 2 to 5 take the default.
const screens::StoredImage& DocumentOf(int item) {
  switch (item) {
    case 2:
      return screens::AreasDocument;
    case 3:
      return screens::RulesDocument;
    case 4:
      return screens::NewsDocument;
    case 5:
      return screens::ContactDocument;
    default:
      return screens::InternetoDocument;
  }
}

void DrawViewerHeader(console::Console& console) {
  console.CopyToScreen(screens::ViewerHeader.Source(), 0, HeaderBytes);
}

void DrawDocumentWindow(console::Console& console, const screens::StoredImage& document,
                        std::int16_t top, int lines) {
  if (lines > console::ScreenRows) return;
  console.CopyToScreen(document.Source().From(static_cast<std::size_t>(top) * console::RowBytes),
                       WindowOffset, lines * console::RowBytes);
}

// Skips zero bytes, so a key that arrives as a zero and then a scan code comes back as the scan
// code alone.
std::uint8_t ReadNonZeroKey(console::Console& console) {
  std::uint8_t key = 0;
  while (key == 0) key = console.ReadKey();
  return key;
}

}  // namespace

// With 100 lines, last is 76. Page down from 40 gives 64, since 40 + 48 is below 100; from 60 it
// gives 76, since 60 + 48 is not. Page up from 24 gives 0 and from 25 gives 1.
std::int16_t ApplyScrollKey(std::uint8_t key, std::int16_t top, std::int16_t lineCount) {
  // 16-bit signed arithmetic throughout, as the scroll position is kept.
  const auto last = static_cast<std::int16_t>(lineCount - ViewerWindowLines);
  switch (key) {
    case console::ScanUp:
      return top > 0 ? static_cast<std::int16_t>(top - 1) : top;
    case console::ScanDown:
      return top < last ? static_cast<std::int16_t>(top + 1) : top;
    case console::ScanPgUp:
      return top - ViewerWindowLines < 1 ? std::int16_t{0}
                                         : static_cast<std::int16_t>(top - ViewerWindowLines);
    case console::ScanPgDn:
      return top + 2 * ViewerWindowLines >= lineCount
                 ? last
                 : static_cast<std::int16_t>(top + ViewerWindowLines);
    case console::ScanHome:
      return top > 0 ? std::int16_t{0} : top;
    case console::ScanEnd:
      return top < lineCount ? last : top;
    default:
      return top;
  }
}

void ViewDocument(console::Console& console, const ProgramState& state, int item) {
  std::int16_t ViewerTopLine = 0;
  console.ClearScreen();
  HideCursor(console);
  DrawViewerHeader(console);
  const screens::StoredImage& document = DocumentOf(item);
  DrawDocumentWindow(console, document, ViewerTopLine, ViewerWindowLines);
  std::uint8_t key = 0;
  // The closing key also passes through the scroll step and a redraw before the condition sees it;
  // it matches no scroll case, so the picture stays the same.
  do {
    // Only a key pressed after the last redraw acts: typed-ahead keys are thrown away.
    console.FlushKeyboard();
    key = ReadNonZeroKey(console);
    ViewerTopLine = ApplyScrollKey(key, ViewerTopLine, state.DocumentLineCount);
    DrawDocumentWindow(console, document, ViewerTopLine, ViewerWindowLines);
  } while (key != console::KeyEscape && key != console::KeyEnter);
  ShowCursor(console);
  console.ClearScreen();
}

}  // namespace applyform
