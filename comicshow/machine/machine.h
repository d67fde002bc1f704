// The PC as the show sees it: the screen model, the speaker, the keyboard,
// and the backend (window, or headless recorder) that makes them real.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comicshow/machine/exit_codes.h"
#include "comicshow/machine/keyboard.h"
#include "comicshow/machine/screen.h"

namespace comicshow {

class Trace;

// Ends the show from wherever it is; caught by the program's entry.
struct ProgramEnd {
  int exitCode;
};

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
  // The screen `name` (as the show marked it) is complete: the next one begins, or the
  // prompt waits on it.
  virtual void ScreenDone(std::string_view /*name*/) {}
  // The show is over: silence, restore the display, flush recordings.
  // Returns the exit code, which a failure to save turns into ExitOutputFailed.
  virtual int Finish(int exitCode) = 0;
};

// What watches a run without taking part in it (the recording): it sees each screen as it
// stands when complete, each tone as it starts, and the end.
class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  // As Backend::ScreenDone, with the screen still showing it.
  virtual void ScreenDone(std::string_view name, const Screen& screen) = 0;
  // A tone has started at `startSample`: the sound before it is final.
  virtual void ToneStarted(std::int64_t /*startSample*/) {}
  // The show is over and the backend has finished; returns the exit code, which a failure of
  // the observer's own output may turn into ExitOutputFailed.
  virtual int AtEnd(int exitCode) = 0;
};

class Machine {
 public:
  // The machine keeps references: backend, trace and observer (each may be absent but the
  // backend) outlive it.
  Machine(Backend& backend, Trace* trace, MachineObserver* observer = nullptr);

  Screen& Display() { return screen_; }
  const Screen& Display() const { return screen_; }
  KeyBuffer& Keys() { return keys_; }

  void PlayTone(int frequencyHz, int ticks);
  std::optional<Key> PollKey();
  std::string ReadLine(std::string_view prompt);
  [[noreturn]] void EndProgram();
  int NextToneValue();
  int ToneReadPosition() const { return toneReadPosition_; }

  // The show begins the screen `name`: the one before it is done.
  void MarkScreen(std::string_view name);
  // Records the end of the run and lets the backend close; returns `exitCode`.
  int Finish(int exitCode);

 private:
  Key TakeKeyWaiting();
  void TraceKey(const Key& key);

  Backend& backend_;
  void ScreenDone();

  Trace* trace_;
  MachineObserver* observer_;
  std::string screenName_;  // the screen the show marked last
  Screen screen_;
  KeyBuffer keys_;
  int toneReadPosition_ = 0;
  bool promptHasWaited_ = false;
};

// True when a typed line holds a comma outside double quotes: line input
// takes such a line for two items and asks again.
bool HasUnquotedComma(std::string_view line);

}  // namespace comicshow
