// The program's console control handler. Ctrl+C, Ctrl+Break, closing the
// window, logging off and shutting down all end an interactive run; the
// handler makes sure the window's position is saved first and that no
// half-written output file takes the place of an earlier one.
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
// The handler runs on a thread of its own while the main thread may be
// converting a file. The channel locks keep the two apart (channels.h); the
// handler never waits for a channel without end.
#pragma once

#include <cstdint>

namespace s2p {

// For every event: stops new files from opening (markProcessEnding), saves
// the window position and closes every channel
// (saveWindowPositionAndCloseChannels), which discards the unfinished
// output of a conversion that was still running. Returns false: the event
// goes on to the next handler.
bool consoleControlHandler(uint32_t event);

}  // namespace s2p
