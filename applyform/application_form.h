// The three-page application form and the answers it collects.
#pragma once

#include <array>
#include <string>

#include "applyform/form_fields.h"
#include "console/console.h"

namespace applyform {

// The 31 answers of one application, indexed by Answer; byte strings in code page 437.
struct ApplicationAnswers {
  std::array<std::string, AnswerCount> texts;
  std::string& operator[](Answer answer) { return texts[static_cast<std::size_t>(answer)]; }
  const std::string& operator[](Answer answer) const {
    return texts[static_cast<std::size_t>(answer)];
  }
};

void RunApplicationForm(console::Console& console);

}  // namespace applyform
