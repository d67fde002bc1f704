// Signals reach the window's event loop through a thread that waits for them and posts an
// event: the loop sleeps in SDL's wait, which a plain handler could not wake. As in the
// terminal: every signal that would end the program by default but for its own faults (and
// SIGQUIT's core dump) ends it through its way out, with 128 + N; the real-time ones too.
#pragma once

#include <SDL.h>

namespace console {

// Blocks the forwarded signals in this thread (and so in every thread started after it) and
// starts the thread that waits for them; once per process, before SDL starts threads.
void StartSignalForwarding();
// Registers the event type a signal arrives as (SDL_RegisterEvents, after SDL_Init).
void RegisterSignalEvent();
// The event type of a forwarded signal; its user.code is the signal's number.
Uint32 SignalEventType();
// While the window is open a signal is posted to its loop; after, it does what it would
// have done to any program (unless the program is on its way out and holds it).
void NoteWindowOpen(bool open);

}  // namespace console
