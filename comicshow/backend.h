// Picks what the show is shown on and heard through, and whether it is recorded. The one
// place that knows the kinds of backend; the show and the machine see only Backend.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "comicshow/machine/machine.h"
#include "comicshow/options.h"

namespace comicshow {

struct ShowBackend {
  std::unique_ptr<Backend> backend;
  // With --record: the pictures and the sound into files, watching the machine.
  std::unique_ptr<MachineObserver> recorder;
};

// Opens the backend the options ask for: none (--headless, recorded with --record), the
// window with its sound, or in a browser the page. Returns nothing, with a one-line message
// in error, when it cannot be had.
std::optional<ShowBackend> OpenBackend(const Options& options, std::string& error);

}  // namespace comicshow
