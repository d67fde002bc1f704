// The eleven stored images of applyform: whole screens copied unchanged into TextScreen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/text_screen.h"

namespace screens {

struct StoredImage {
  std::string_view name;                // catalogue name: "MainMenuScreen", ...
  std::span<const std::uint8_t> bytes;  // rows * 160 bytes, TextScreen layout
  int rows;
  console::ImageSource Source() const { return {name, bytes, 0}; }
};

extern const StoredImage MainMenuScreen, FormPage1, FormPage2, EssayPage, ViewerHeader, ExitScreen,
    AreasDocument, RulesDocument, NewsDocument, ContactDocument, InternetoDocument;

// The eleven, in catalogue order.
std::span<const StoredImage* const> Catalogue();

}  // namespace screens
