// Runs a program in a pseudo-terminal and reads what it shows through a terminal emulator,
// as a user at a real terminal would see it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/virtual_terminal.h"

namespace harness {

struct PtyOptions {
  std::vector<std::string> arguments;
  std::string term = "xterm-256color";
  std::optional<std::string> colorTerm;  // COLORTERM, unset when empty
  std::optional<std::string> locale;     // LC_ALL, unset when empty
  // The program starts with a clean environment: PATH, HOME, TERM, the sanitizers' options
  // where set, and these.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workingDirectory;  // empty: the test's own
  int columns = 80;
  int rows = 25;
};

// Time limits are generous: they only end a test that has already failed.
inline constexpr int DefaultTimeoutMs = 10000;

class PtySession {
 public:
  // Throws std::runtime_error when the pseudo-terminal or the process cannot be made.
  PtySession(const std::string& program, PtyOptions options = {});
  ~PtySession();  // a program still running is killed
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes);
  // To the program itself (not to its whole job).
  void Signal(int signalNumber);
  // New size for the pseudo-terminal (the kernel signals SIGWINCH) and the emulator.
  void Resize(int columns, int rows);

  // Reads the program's output until the condition holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = DefaultTimeoutMs);
  bool WaitForText(std::string_view text, int timeoutMs = DefaultTimeoutMs);
  // Reads until the program has been silent for quietMs.
  bool WaitForQuiet(int quietMs, int timeoutMs = DefaultTimeoutMs);
  bool WaitForExit(int timeoutMs = DefaultTimeoutMs);

  bool Exited() const { return exitCode_.has_value(); }
  // The exit status, or 128 + the signal that ended the program.
  std::optional<int> ExitCode() const { return exitCode_; }

  const VirtualTerminal& Screen() const { return terminal_; }
  // Every byte the program has written to the terminal.
  const std::string& Output() const { return output_; }
  // The terminal's line settings as the program left them (or has them now).
  termios TerminalModes() const;
  // The program's process id (the leader of the terminal's foreground job); -1 until the
  // program has started.
  pid_t ProgramPid() const;

 private:
  // Takes what is there to read, waiting at most timeoutMs for the first of it.
  void Pump(int timeoutMs);
  void Reap();

  VirtualTerminal terminal_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal outlives the program and can be inspected
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::string output_;
};

}  // namespace harness
