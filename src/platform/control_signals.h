// Console control events that a POSIX terminal delivers as signals: SIGINT
// (Ctrl+C) stands for the Ctrl+C event, SIGQUIT (Ctrl+\) for Ctrl+Break,
// SIGHUP (the terminal or its window went away) for closing the window, and
// SIGTERM for shutting down. On Windows the console calls the registered
// control handlers itself. Both run modes go through here.
#pragma once

#include "platform/console_host.h"

namespace s2p::platform {

// Interactive runs. POSIX: blocks the four signals in the calling thread and
// so in every thread started after it, and starts a thread of their own that
// waits for them. Call it before any other thread starts. For each signal
// that arrives the thread runs the console host's control handlers with the
// matching event (runControlHandlers: kCtrlCEvent, kCtrlBreakEvent,
// kCloseEvent, kShutdownEvent), restores the terminal (restoreTerminal) and
// ends the process with exit code 128 + the signal number: 130 for SIGINT,
// 131 for SIGQUIT, 129 for SIGHUP, 143 for SIGTERM, the status a shell
// reports for a process that a signal ended. SIGWINCH, blocked and awaited
// as well, draws the terminal again at its new size (redrawTerminal).
// SIGTSTP (Ctrl+Z, kill -TSTP) gives the terminal back (suspendTerminal)
// and then stops the process; SIGCONT, after any stop, takes the terminal
// again and draws the window whole (resumeTerminal), and while continued in
// the background the thread looks for the foreground every tenth of a
// second and takes the terminal once it is the program's (a shell's fg of a
// running job sends no SIGCONT). SIGTTIN and SIGTTOU keep their own action
// (a stop; the continue after it takes the terminal as above): the host
// touches the terminal only in the foreground. Windows: nothing; the
// handlers are the console's own.
void startControlSignalThread();

// Batch runs: the same thread, which runs `handler` alone and then lets the
// signal end the process as it would have without a handler (so the parent
// sees a process ended by SIGINT, SIGTERM, ...). Windows: registers
// `handler` with the console (consoleHost().addControlHandler), before the
// default handling, which ends the process.
void startControlSignalThread(ControlHandler handler);

// For both: a signal that the process inherited as ignored (as under nohup)
// stays ignored. Only the first call of either does anything. The signals a
// terminal and kill send go to the process; one sent to a single thread
// (pthread_kill) stays pending there.

}  // namespace s2p::platform
