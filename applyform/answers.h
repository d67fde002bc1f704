// The answers of one application, as the form collects them and the file writes them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "screens/form_fields.h"

namespace applyform {

// The 31 answers of one application, indexed by Answer; byte strings in code page 437.
struct ApplicationAnswers {
  std::array<std::string, AnswerCount> texts;
  std::string& operator[](Answer answer) { return texts[static_cast<std::size_t>(answer)]; }
  const std::string& operator[](Answer answer) const {
    return texts[static_cast<std::size_t>(answer)];
  }
};

}  // namespace applyform
