/*
 * Turns the show's requests into backend calls and reports them to the trace and observer when
 * present. The backend fills keys_ through the reference it gets at Attach; PollKey and ReadLine
 * drain it. EndProgram leaves by throwing ProgramEnd, and Finish then calls backend, observer and
 * trace in that order.
 */
#include "comicshow/machine/machine.h"

#include <algorithm>
#include <string>

#include "comicshow/machine/speaker.h"
#include "comicshow/machine/tone_table.h"
#include "comicshow/machine/trace.h"

namespace comicshow {

namespace {

constexpr std::string_view PromptMark = "? ";
constexpr std::string_view RedoMessage = "Redo from start";
// Line input holds at most 255 characters, the length of a string.
constexpr std::size_t MaxLineLength = 255;

}  // namespace

// A quote toggles the state, so "b,c" in quotes passes while a,b does not; an unclosed quote hides
// every comma after it.
bool HasUnquotedComma(std::string_view line) {
  bool quoted = false;
  for (char character : line) {
    if (character == '"') quoted = !quoted;
    if (character == ',' && !quoted) return true;
  }
  return false;
}

Machine::Machine(Backend& backend, Trace* trace, MachineObserver* observer)
    : backend_(backend), trace_(trace), observer_(observer) {
  backend_.Attach(screen_, keys_);
}

void Machine::PlayTone(int frequencyHz, int ticks) {
  // Clamped first, so the backend and the trace get the same frequency.
  frequencyHz = std::clamp(frequencyHz, LowestToneHz, HighestToneHz);
  const std::int64_t startSample = backend_.StartTone(frequencyHz, ticks);
  if (observer_) observer_->ToneStarted(startSample);
  if (trace_) {
    trace_->Write(startSample, "tone", std::to_string(frequencyHz) + " " + std::to_string(ticks));
  }
}

std::optional<Key> Machine::PollKey() {
  backend_.CollectKeys();
  std::optional<Key> key = keys_.Take();
  if (key) TraceKey(*key);
  return key;
}

Key Machine::TakeKeyWaiting() {
  backend_.CollectKeys();
  while (keys_.Empty()) backend_.WaitForKey();
  // The loop ends only with a key in the buffer, so Take cannot be empty here. WaitForKey may
  // throw ProgramEnd instead, which passes out through ReadLine.
  const Key key = *keys_.Take();
  TraceKey(key);
  return key;
}

void Machine::TraceKey(const Key& key) {
  if (trace_) trace_->Write(backend_.NowSample(), "key", KeyCodesText(key));
}

std::string Machine::ReadLine(std::string_view prompt) {
  std::string line;
  screen_.PrintText(prompt);
  screen_.PrintText(PromptMark);
  // Reported once per machine, after the prompt is drawn so that the observer's picture includes
  // it; later prompts and redos do not report again.
  if (!promptHasWaited_) {
    promptHasWaited_ = true;
    ScreenDone();
  }
  for (;;) {
    const Key key = TakeKeyWaiting();
    if (key.Extended()) continue;
    if (key.code == EnterCode) {
      screen_.NewLine();
      if (!HasUnquotedComma(line)) return line;
      screen_.PrintLine(RedoMessage);
      screen_.PrintText(prompt);
      screen_.PrintText(PromptMark);
      line.clear();
    } else if (key.code == BackspaceCode) {
      // With nothing typed, Backspace does nothing, which keeps the prompt from being erased.
      if (!line.empty()) {
        line.pop_back();
        screen_.EraseBack();
      }
    } else if (key.code >= 0x20 && line.size() < MaxLineLength) {
      line.push_back(static_cast<char>(key.code));
      screen_.PrintText(std::string_view(&line.back(), 1));
    }
  }
}

void Machine::EndProgram() {
  backend_.SilenceSpeaker();
  throw ProgramEnd{0};
}

int Machine::NextToneValue() {
  // Past its last value the table starts again from the top: it is one block
  // played three times, so the tune simply carries on.
  const int value = ToneTable[static_cast<std::size_t>(toneReadPosition_) % ToneTable.size()];
  ++toneReadPosition_;
  return value;
}

void Machine::MarkScreen(std::string_view name) {
  // Must run before the name changes, since ScreenDone reports screenName_; the first mark has no
  // screen before it.
  if (!screenName_.empty()) ScreenDone();
  screenName_ = name;
  if (trace_) trace_->Write(backend_.NowSample(), "screen", name);
}

void Machine::ScreenDone() {
  backend_.ScreenDone(screenName_);
  if (observer_) observer_->ScreenDone(screenName_, screen_);
}

int Machine::Finish(int exitCode) {
  // Read before the backend finishes, so the exit entry carries the time the show ended. The entry
  // itself waits until backend and observer have had their say on the code.
  const std::int64_t endSample = backend_.NowSample();
  exitCode = backend_.Finish(exitCode);
  if (observer_) exitCode = observer_->AtEnd(exitCode);
  if (trace_) trace_->Write(endSample, "exit", std::to_string(exitCode));
  return exitCode;
}

}  // namespace comicshow
