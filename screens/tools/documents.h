// The wording of the five documents the viewer pages through, line by line.
#pragma once

#include <string_view>
#include <vector>

namespace screens::art {

struct DocumentLine {
  int line;               // from 1
  std::string_view text;  // from column 1; leading blanks are the indent
};

std::vector<DocumentLine> AreasLines();
std::vector<DocumentLine> RulesLines();
std::vector<DocumentLine> NewsLines();  // lines 18 on; the logo above is drawn
std::vector<DocumentLine> ContactLines();
std::vector<DocumentLine> InternetoLines();

}  // namespace screens::art
