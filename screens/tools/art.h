// The pictures of the eleven images, drawn under the cells that the program relies on.
#pragma once

#include <string_view>

#include "screens/tools/block_canvas.h"

namespace screens::art {

// The artist's marks: a two-letter tag and a seven-character signature.
inline constexpr std::string_view ArtistTag = "qL";
inline constexpr std::string_view ArtistSignature = "qL/ruvo";

void DrawMainMenuArt(Canvas& canvas);      // rows 3-25
void DrawFormArt(Canvas& canvas);          // both form pages
void DrawEssayArt(Canvas& canvas);         // logo, ground, panel frame
void DrawViewerHeaderArt(Canvas& canvas);  // rows 1-5
void DrawExitArt(Canvas& canvas);          // 13 rows
void DrawNewsLogo(Canvas& canvas);         // lines 1-16 of the news

}  // namespace screens::art
