// What the terminal and the door displays share of a POSIX line: the steady clock they
// time keys by, ESCDELAY, raw mode, and the pipe through which signals reach their poll.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <cstdint>

namespace console {

// Milliseconds on the steady clock: key timing must not jump with the wall clock.
std::int64_t SteadyNowMs();

// How long the rest of a key's sequence may take to follow its ESC: ESCDELAY in
// milliseconds (0 to 10000, as in ncurses), otherwise defaultMs.
int EscapeDelayFromEnvironment(int defaultMs);

// The line's modes with keys as bytes, one at a time, unechoed; Ctrl-C, Ctrl-S, Ctrl-Z and
// CR come through as typed.
termios RawModes(const termios& saved);

// The requests to end: every signal whose default action ends the process, but for the
// program's own faults, SIGQUIT's core dump and the real-time signals. Each ends a session
// through its way out, with 128 + N.
inline constexpr std::array<int, 12> EndingSignals{SIGHUP,  SIGINT,  SIGTERM,   SIGUSR1,
                                                   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                                   SIGIO,   SIGPWR,  SIGXCPU,   SIGSTKFLT};

// Once the program is ending (its way out has begun), a second request to end must not cut
// that way short: from HoldEndingSignals on, the ending signals, the real-time ones and
// the job-control stop are blocked in the calling thread for the rest of the run (one that
// comes stays pending and goes with the process), and EndingSignalsHeld tells the threads
// that wait for signals themselves to let them be. The exit code stays the first cause's.
void HoldEndingSignals();
bool EndingSignalsHeld();

// One pipe for the whole process: a handler writes the number of its signal into it, and
// the display's poll wakes on the other end (a handler may only make async-signal-safe calls).
struct SignalPipe {
  // Opens the pipe (non-blocking, close-on-exec) unless it is open already.
  static void Open();
  // The end to poll and read; -1 when the pipe could not be opened.
  static int ReadFd();
  // Sends signalNumber into the pipe from now on (SA_RESTART).
  static void Forward(int signalNumber);
  // Gives signalNumber its default action back.
  static void Release(int signalNumber);
  static void Close();
};

}  // namespace console
