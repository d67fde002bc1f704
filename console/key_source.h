// Where the console's keys come from: a script typed first (--keys), then whoever sits at
// the keyboard. A run with nobody there ends once the script is used up.
#pragma once

#include <optional>
#include <vector>

#include "console/display.h"
#include "console/key_script.h"

namespace console {

class KeySource {
 public:
  explicit KeySource(KeyScript script) : script_(std::move(script)) {}
  virtual ~KeySource() = default;

  // The script's next item, typed the moment the program asks for a key; nothing once the
  // script is used up.
  std::optional<ScriptItem> NextScripted();

  // For a program that asks for a key after the script: what the keyboard delivers within
  // timeoutMs (negative: without limit; 0: only what is there already).
  virtual std::vector<InputEvent> AwaitKeys(int timeoutMs) = 0;

  // Keys typed while the program is busy (a delay, a flush), never the script's: what the
  // keyboard delivers within timeoutMs.
  virtual std::vector<InputEvent> TypedMeanwhile(int timeoutMs) = 0;

  // Whether a person at the keyboard has had a say: the program waited for the keyboard once
  // the script was used up, or a key came from it. A run the script alone drove to its end
  // has no one to show the end to.
  bool KeyboardTookPart() const { return keyboardTookPart_; }

 protected:
  void NoteKeyboard(bool waited, const std::vector<InputEvent>& events) {
    for (const InputEvent& event : events) {
      if (event.kind != InputEvent::Kind::Terminate) waited = true;
    }
    keyboardTookPart_ = keyboardTookPart_ || waited;
  }

 private:
  KeyScript script_;
  bool keyboardTookPart_ = false;
};

// The script, then the keys of a display's keyboard.
class KeyboardKeys final : public KeySource {
 public:
  KeyboardKeys(KeyScript script, Display& keyboard)
      : KeySource(std::move(script)), keyboard_(keyboard) {}
  std::vector<InputEvent> AwaitKeys(int timeoutMs) override {
    std::vector<InputEvent> events = keyboard_.WaitForInput(timeoutMs);
    NoteKeyboard(timeoutMs < 0, events);
    return events;
  }
  std::vector<InputEvent> TypedMeanwhile(int timeoutMs) override {
    std::vector<InputEvent> events = keyboard_.WaitForInput(timeoutMs);
    NoteKeyboard(false, events);
    return events;
  }

 private:
  Display& keyboard_;
};

// The script alone: with no keyboard, a key asked for after it can never come, and the run
// ends with ExitScriptUsedUp.
class ScriptOnlyKeys final : public KeySource {
 public:
  explicit ScriptOnlyKeys(KeyScript script) : KeySource(std::move(script)) {}
  std::vector<InputEvent> AwaitKeys(int) override;
  std::vector<InputEvent> TypedMeanwhile(int) override { return {}; }
};

}  // namespace console
