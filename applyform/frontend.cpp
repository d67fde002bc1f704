/*
 * Chooses the display, clock and key source that belong together for one run. Headless is settled
 * first and exists in every build; after it a browser build has just the page, while other builds
 * choose between window, door and terminal. The display is opened before the keyboard source,
 * which is built on it.
 */
#include "applyform/frontend.h"

#include "console/headless/headless_display.h"
#ifdef __EMSCRIPTEN__
#include "console/web/web_display.h"
#else
#include "console/door/door_display.h"
#include "console/terminal/terminal_display.h"
#include "console/window/window_module.h"
#include "icons/applyform_window_icon.h"  // written at build time by tools/icons
#endif

namespace applyform {

std::optional<Frontend> OpenFrontend(const Options& options, console::KeyScript script,
                                     std::string& error) {
  Frontend frontend;
  // Needs no device, so this branch sets no error, and its keys come from the script without a
  // display.
  if (options.headless) {
    frontend.display = std::make_unique<console::HeadlessDisplay>();
    frontend.clock = std::make_unique<console::VirtualClock>();
    frontend.keys = std::make_unique<console::ScriptOnlyKeys>(std::move(script));
    return frontend;
  }
#ifdef __EMSCRIPTEN__
  // In a browser the page is the only device there is: its canvas, keyboard and timers.
  (void)error;
  frontend.display = console::OpenWebDisplay();
  frontend.clock = std::make_unique<console::PageClock>();
  frontend.keys = std::make_unique<console::KeyboardKeys>(std::move(script), *frontend.display);
  return frontend;
#else
  // Window is tested before door, so it wins when both options are set; the terminal is what
  // remains.
  if (options.window) {
    console::WindowIdentity identity;
    identity.title = "Vantornet application form";
    identity.endedTitle = "applyform: ended; press a key to close";
    identity.iconRgb = applyform::WindowIconRgb;
    identity.iconSizePx = applyform::WindowIconRgbSizePx;
    frontend.display = console::LoadWindowDisplay(identity, error);
  } else if (options.door) {
    console::DoorOptions door;
    door.dropFilePath = options.doorDropFile;
    door.telnet = options.telnet;
    // The default applies only when no value was given; an explicit 0 is passed on as 0.
    door.idleMinutes = options.idleMinutes.value_or(console::DefaultIdleMinutes);
    door.programName = ProgramName;
    frontend.display = console::OpenDoorDisplay(door, error);
  } else {
    frontend.display = console::OpenTerminalDisplay(ProgramName, error);
  }
  // Has to come before the keys are made, because they dereference the display.
  if (!frontend.display) return std::nullopt;
  frontend.clock = std::make_unique<console::RealClock>();
  frontend.keys = std::make_unique<console::KeyboardKeys>(std::move(script), *frontend.display);
  return frontend;
#endif
}

}  // namespace applyform
