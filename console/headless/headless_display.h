// A display with no device: nothing is shown and no key is typed.
#pragma once

#include "console/display.h"

namespace console {

class HeadlessDisplay final : public Display {
 public:
  void Present(const TextScreen&, const CursorState&) override {}
  std::vector<InputEvent> WaitForInput(int) override { return {}; }
  void Bell() override {}
  void Restore() override {}
};

}  // namespace console
