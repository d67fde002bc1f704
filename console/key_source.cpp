/*
 * Hands out scripted items, then ends keyboardless runs.
 */
#include "console/key_source.h"

#include "console/program_exit.h"

namespace console {

std::optional<ScriptItem> KeySource::NextScripted() {
  // Past the end, TakeNext would return an empty item.
  if (script_.Empty()) return std::nullopt;
  return script_.TakeNext();
}

// Never waits, whatever the timeout.
std::vector<InputEvent> ScriptOnlyKeys::AwaitKeys(int) {
  return {InputEvent::Terminate(ExitScriptUsedUp)};
}

}  // namespace console
