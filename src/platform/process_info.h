// What the process may use and where its messages go.
#pragma once

namespace s2p::platform {

// The number of processors the process may run on (its affinity, which
// taskset, cgroups or a job object may have narrowed); at least 1.
int usableProcessorCount();

// True when standard error is a terminal (a console on Windows) that a
// person is likely to watch, false for a file, a pipe or the null device.
bool standardErrorIsTerminal();

// True when standard input is a terminal (a console on Windows): keys a
// person types, not a pipe, a file or the null device.
bool standardInputIsTerminal();

// The width in columns of the terminal (console window) on standard error,
// read anew on each call, as the user may resize it; 0 when not known.
int standardErrorColumns();

}  // namespace s2p::platform
