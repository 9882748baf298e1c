/*
 * Takes the processor count from the process's affinity mask and the terminal's state from the
 * standard handles.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/process_info.h"

namespace s2p::platform {

int usableProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    int count = 0;
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000, 0, so 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

namespace {

bool isConsole(DWORD which) {
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    // GetConsoleMode fails for a file or pipe, so a redirected stream is no terminal.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool standardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

bool standardInputIsTerminal() { return isConsole(STD_INPUT_HANDLE); }

int standardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    // Both edges are inclusive: 0 to 79 gives 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace s2p::platform
