// The document viewer: one of the five stored documents under the viewer header.
#pragma once

#include <cstdint>

#include "applyform/program_state.h"

namespace applyform {

// Lines the window copies and the scroll limits count with; only 20 of them fit on rows
// 6-25, so the last four lines of a document never come into view.
inline constexpr std::int16_t ViewerWindowLines = 24;

// New top line for a key, by the byte ReadNonZeroKey gives (a scan code or the capital
// letter with the same code).
std::int16_t ApplyScrollKey(std::uint8_t key, std::int16_t top, std::int16_t lineCount);

void ViewDocument(console::Console& console, const ProgramState& state, int item);

}  // namespace applyform
