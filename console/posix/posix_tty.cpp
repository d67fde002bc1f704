/*
 * Turns signals into bytes that a poll loop can read, and supplies the clock, ESC delay and raw
 * modes for it. Open belongs before Forward and Release before Close, since the handler writes to
 * whatever descriptor the shared pair holds. HoldEndingSignals bypasses the pipe and blocks
 * signals in the calling thread.
 */
#include "console/posix/posix_tty.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace console {

std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int EscapeDelayFromEnvironment(int defaultMs) {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr) return defaultMs;
  char* end = nullptr;
  const long parsed = std::strtol(value, &end, 10);
  // The whole value must be a number in range: "50" gives 50, while "50ms", "-1" and "10001" give
  // defaultMs.
  return end != value && *end == '\0' && parsed >= 0 && parsed <= 10000 ? static_cast<int>(parsed)
                                                                        : defaultMs;
}

termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

namespace {

int signalPipeFds[2] = {-1, -1};

void OnPipedSignal(int signalNumber) {
  // The handler may interrupt code that is about to read errno, so a failed write here must not
  // change it.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  // The pipe is non-blocking: when it is full the byte is dropped instead of the handler hanging.
  [[maybe_unused]] const ssize_t written = write(signalPipeFds[1], &byte, 1);
  errno = savedErrno;
}

std::atomic<bool> endingHeld{false};

}  // namespace

void HoldEndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : EndingSignals) sigaddset(&set, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    sigaddset(&set, signalNumber);
  }
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  endingHeld = true;
}

bool EndingSignalsHeld() {
  return endingHeld;
}

void SignalPipe::Open() {
  if (signalPipeFds[0] < 0 && pipe2(signalPipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipeFds[0] = signalPipeFds[1] = -1;
  }
}

int SignalPipe::ReadFd() {
  return signalPipeFds[0];
}

void SignalPipe::Forward(int signalNumber) {
  struct sigaction forward {};
  forward.sa_handler = OnPipedSignal;
  forward.sa_flags = SA_RESTART;
  sigemptyset(&forward.sa_mask);
  sigaction(signalNumber, &forward, nullptr);
}

void SignalPipe::Release(int signalNumber) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signalNumber, &defaultAction, nullptr);
}

void SignalPipe::Close() {
  // Resetting both ends to -1 lets a later Open create a new pipe.
  for (int& fd : signalPipeFds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace console
