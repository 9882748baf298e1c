// A program started outside a console (files dropped on it, a double
// click) gets a console of its own that closes the moment the program ends,
// taking its last lines with it. This is where the program asks whether
// that is so, and holds such a console open until a key when something is
// left to read. The questions go through ProcessConsole, so the choice is
// the same code on every platform and tests ask it of a console of their
// own.
#pragma once

#include <string_view>

namespace s2p::platform {

enum class ProcessStream { Input, Output, Error };

// The console the process is attached to, as far as the choice needs it.
class ProcessConsole {
public:
    virtual ~ProcessConsole() = default;
    // How many processes the console lists, this one included; 0 when the
    // process has no console (a POSIX terminal counts as none: it stays
    // when the program ends).
    virtual unsigned attachedProcesses() = 0;
    // True when `stream` is the console itself, false when it is redirected
    // to a file, a pipe or the null device, or closed.
    virtual bool isConsole(ProcessStream stream) = 0;
    // Writes `text` on the console's screen.
    virtual void show(std::string_view text) = 0;
    // Throws away keys pressed before the call, then returns once a key is
    // pressed, or at once when the console's input has ended.
    virtual void awaitKey() = 0;
};

// The console of this process: the Windows console, and on POSIX one that
// reports no console at all. Never destroyed.
ProcessConsole& processConsole();

// True when the console closes with the process: this process is the only
// one it lists (a console that the program was started from lists the shell
// too), and input, output and error are all the console (a redirected
// stream means a caller that reads the output itself).
bool consoleClosesWithProcess(ProcessConsole& console);

// What a console that closes with the process shows before it waits.
inline constexpr std::string_view kCloseNotice = "Press any key to close";

// At the end of a run: when `somethingToRead` (a failed file's line, a
// summary) and the console closes with the process, shows kCloseNotice and
// waits for a key. True when it waited; false, having touched nothing,
// otherwise.
bool holdConsoleUntilKey(ProcessConsole& console, bool somethingToRead);

}  // namespace s2p::platform
