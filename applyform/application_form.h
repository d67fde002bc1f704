// The three-page application form and the answers it collects.
#pragma once

#include "applyform/answers.h"
#include "console/console.h"

namespace applyform {

void RunApplicationForm(console::Console& console);

}  // namespace applyform
