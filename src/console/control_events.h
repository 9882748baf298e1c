// The program's console control handlers. Ctrl+C, Ctrl+Break, closing the
// window, logging off and shutting down all end a run; the handlers make
// sure that no half-written output file is left behind and, in an
// interactive run, that the window's position is saved first.
//
// The handlers of an interactive run, in the order in which an event
// reaches them:
//
//   1. consoleControlHandler, registered last by setupConsoleWindow;
//   2. keyQueueControlHandler, registered by the key queue's first pump:
//      queues the close key for close, log-off and shut-down and ends the
//      chain there; passes Ctrl+C and Ctrl+Break on;
//   3. the platform's default handling, which ends the process.
//
// A batch run has discardUnfinishedOutputs (channels.h) alone, then the
// default handling.
//
// The handlers run on a thread of their own while the main thread may be
// converting a file. They touch no channel and wait for the main thread
// only while it makes a listed name or copies over a target, never in a
// transfer: the process ends right after them, and the channels stay the
// main thread's alone.
#pragma once

#include <cstdint>

namespace s2p {

// For every event: discardUnfinishedOutputs (the process is marked as
// ending and the names of the outputs not yet in place are removed, so that
// the earlier files stay as they were), then saves the window position
// (saveWindowPosition). Returns false: the event goes on to the next
// handler.
bool consoleControlHandler(uint32_t event);

}  // namespace s2p
