// The console in a browser page: the screen drawn into the page's canvas as the VGA shows it,
// keys from the page's keydown events. Built only for the browser.
#pragma once

#include <memory>

#include "console/display.h"

namespace console {

std::unique_ptr<Display> OpenWebDisplay();

}  // namespace console
