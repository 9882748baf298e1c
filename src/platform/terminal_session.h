// The terminal session of the POSIX console host, for code that ends the
// process from outside the console calls (the handling of SIGINT, SIGQUIT,
// SIGHUP and SIGTERM). Linux build only.
#pragma once

#include <cstdint>

namespace s2p::platform {

// Ends the terminal session: draws what the window still has to show, puts
// the terminal's own settings (echo, line editing) back as the program found
// them, and leaves the cursor on the line below the window with default
// colours, so that the shell writes under what the window showed. Later
// console calls no longer draw nor read the terminal. Does nothing when the
// program never touched the terminal; safe to call more than once and from
// any thread. Returns within a second whatever the terminal does: it waits
// half a second at most for a console call in progress (one the terminal
// holds up in a write), and then restores without it; a terminal that
// takes no output gets what it takes within a few tenths of a second.
void restoreTerminal();

// Gives the terminal back for a stop (SIGTSTP, Ctrl+Z) as restoreTerminal
// does, but the session goes on: until resumeTerminal nothing is drawn and
// no key is read, so the stopped program leaves the shell a terminal in its
// own settings. Does nothing when the program never touched the terminal
// or the session has ended. Safe from any thread.
void suspendTerminal();

// After a continue (SIGCONT), also one after a stop that suspendTerminal
// did not see (SIGSTOP): when the program is in the terminal's foreground,
// puts the program's terminal settings back and draws the whole window
// again; in the background nothing touches the terminal until the program
// is found in the foreground again (terminalAwaitsForeground). Does
// nothing before the window was first drawn or after the session ended.
// Safe from any thread.
void resumeTerminal();

// True while the session goes on, is not stopped and another process group
// holds the terminal (continued in the background, or found there by a
// console call): each console call and each redrawTerminal looks again, and
// the first that finds the program in the foreground takes the terminal
// back as resumeTerminal does. Safe from any thread, lock-free.
bool terminalAwaitsForeground();

// Brings the terminal up to date with the window, at the terminal's size of
// now; does nothing before the window was first drawn or after the session
// ended, and leaves the drawing to the main thread when a console call of
// its own holds the terminal. Safe from any thread; like the two above, it
// waits for the terminal a bounded time only.
void redrawTerminal();

// Runs the control handlers registered with addControlHandler for `event`
// (kCtrlCEvent, kCloseEvent, ...), last-registered first, until one returns
// true. True when a handler handled the event; false when none did (the
// caller then ends the process, as a console's default handling would).
bool runControlHandlers(uint32_t event);

// True when the user's locale (the first of LC_ALL, LC_CTYPE and LANG that
// is set) takes UTF-8: the terminal then sends and shows UTF-8, and file
// names are UTF-8.
bool localeIsUtf8();

}  // namespace s2p::platform
