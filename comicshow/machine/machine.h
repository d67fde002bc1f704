// The PC as the show sees it: the screen model, the speaker, the keyboard,
// and the backend (window, or headless recorder) that makes them real.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comicshow/machine/keyboard.h"
#include "comicshow/machine/screen.h"

namespace comicshow {

class Trace;

// Moments at which the recorder takes a picture of the screen.
enum class ShowMoment { ToneLoopLeft, StarfieldDone, PromptWaiting };

// Ends the show from wherever it is; caught by the program's entry.
struct ProgramEnd {
  int exitCode;
};

// Exit code when there is no display, or the window cannot be opened.
inline constexpr int NoWindowExitCode = 1;
// Exit code for a bad command line, or an output (a recording, the trace) that cannot be
// opened before the show starts.
inline constexpr int UsageExitCode = 2;
// Exit code when the user closes the window before the end of the show.
inline constexpr int WindowClosedExitCode = 3;
// Exit code when a recorded run has no typed answer left for the prompt.
inline constexpr int AnswersExhaustedExitCode = 124;
// Exit code when an output file (a recording, the trace) fails while or after the show
// writes it (EX_IOERR).
inline constexpr int OutputFailedExitCode = 74;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once before anything else: what the backend shows and where keys go.
  virtual void Attach(Screen& screen, KeyBuffer& keys) = 0;
  // Waits until the tone before has finished, then starts this one; returns
  // the sample at which it starts.
  virtual std::int64_t StartTone(int frequencyHz, int ticks) = 0;
  virtual void SilenceSpeaker() = 0;
  // The show's clock, in samples since the start.
  virtual std::int64_t NowSample() = 0;
  // Moves keys that have arrived into the buffer, without waiting.
  virtual void CollectKeys() = 0;
  // Waits, without spinning, until the buffer holds a key.
  virtual void WaitForKey() = 0;
  virtual void AtMoment(ShowMoment) {}
  // The show is over: silence, restore the display, flush recordings.
  // Returns the exit code, which a failure to save turns into OutputFailedExitCode.
  virtual int Finish(int exitCode) = 0;
};

class Machine {
 public:
  Machine(Backend& backend, Trace* trace);

  Screen& Display() { return screen_; }
  const Screen& Display() const { return screen_; }
  KeyBuffer& Keys() { return keys_; }

  void PlayTone(int frequencyHz, int ticks);
  std::optional<Key> PollKey();
  std::string ReadLine(std::string_view prompt);
  [[noreturn]] void EndProgram();
  int NextToneValue();
  int ToneReadPosition() const { return toneReadPosition_; }

  void MarkScreen(std::string_view name);
  void MarkMoment(ShowMoment moment) { backend_.AtMoment(moment); }
  // Records the end of the run and lets the backend close; returns `exitCode`.
  int Finish(int exitCode);

 private:
  Key TakeKeyWaiting();
  void TraceKey(const Key& key);

  Backend& backend_;
  Trace* trace_;
  Screen screen_;
  KeyBuffer keys_;
  int toneReadPosition_ = 0;
  bool promptHasWaited_ = false;
};

// True when a typed line holds a comma outside double quotes: line input
// takes such a line for two items and asks again.
bool HasUnquotedComma(std::string_view line);

}  // namespace comicshow
