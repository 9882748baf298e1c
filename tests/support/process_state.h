// Process-wide state of src/ put back as at process start, between tests
// that install a console host of their own or end the process on purpose:
// each through the one record the code keeps it in.
#pragma once

#include "channels/channels.h"
#include "console/console_window.h"
#include "console/key_queue.h"
#include "console/line_input.h"
#include "platform/file_io.h"
#include "platform/listed_names.h"

namespace s2p::testing {

// An empty key queue, no Alt number, the control handler to be registered
// with the next console host. No other thread may use the queue meanwhile.
inline void resetKeyQueue() { keyQueueState() = KeyQueueState{}; }

// No input context, no end of standard input, the console read to be
// chosen again (after resetConsoleOutput, which drops the read).
inline void resetLineInput() { lineInputState() = LineInputState{}; }

// No kept window; the settings file's handle closed.
inline void resetConsoleWindow() {
    ConsoleWindowState& window = consoleWindowState();
    window.keptWindow.store(0);
    platform::FileHandle settings = window.settingsWriter.exchange(platform::kNoFile);
    if (settings != platform::kNoFile) platform::closeFile(settings);
}

// The threads waiting at their safe point for the process end.
inline int threadsStoppedAtProcessEnd() { return safePointStops().stopped.load(); }

// Lets the stopped threads go on, the process still ending.
inline void releaseStoppedThreads() {
    SafePointStops& stops = safePointStops();
    stops.releases.fetch_add(1);
    stops.releases.notify_all();
}

// The process is not ending: files open again, hidden names and copies
// over a target are made again, and stopped threads go on.
inline void clearProcessEnding() {
    processEndingFlag().store(false);
    platform::reopenReplacements();
    platform::reopenNameMaking();
    releaseStoppedThreads();
}

}  // namespace s2p::testing
