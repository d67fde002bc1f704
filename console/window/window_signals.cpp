/*
 * Turns process signals into SDL events. StartSignalForwarding blocks a set of signals and starts
 * a detached thread that takes them one at a time with sigwait; while windowOpen is set, each is
 * pushed to SDL's queue. RegisterSignalEvent must come before NoteWindowOpen(true):
 * signalEventType is a plain variable, and the atomic store to windowOpen is what makes its value
 * visible to the thread.
 */
#include "console/window/window_signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "console/posix/posix_tty.h"

namespace console {

namespace {

std::atomic<bool> windowOpen{false};
Uint32 signalEventType = static_cast<Uint32>(-1);

sigset_t ForwardedSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : EndingSignals) sigaddset(&set, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    sigaddset(&set, signalNumber);
  }
  return set;
}

void ForwardSignals() {
  const sigset_t set = ForwardedSignalSet();
  while (true) {
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) != 0) continue;
    if (windowOpen.load()) {
      SDL_Event event{};
      event.type = signalEventType;
      event.user.code = signalNumber;
      SDL_PushEvent(&event);
      continue;
    }
    // The program is on its way out: the first cause stands.
    if (EndingSignalsHeld()) continue;
    // The window is gone: the signal does what it would have done to any program.
    std::signal(signalNumber, SIG_DFL);
    // The thread inherited the blocked mask, so without this raise would only leave the signal
    // pending and the default action would not run.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
  }
}

}  // namespace

void StartSignalForwarding() {
  static const bool forwarding = [] {
    const sigset_t set = ForwardedSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(ForwardSignals).detach();
    return true;
  }();
  (void)forwarding;
}

void RegisterSignalEvent() {
  signalEventType = SDL_RegisterEvents(1);
}

Uint32 SignalEventType() {
  return signalEventType;
}

void NoteWindowOpen(bool open) {
  windowOpen = open;
}

}  // namespace console
