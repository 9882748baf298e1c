#include "platform/closing_console.h"

namespace s2p::platform {

bool consoleClosesWithProcess(ProcessConsole& console) {
    // Started from a console, the shell that started the program is listed
    // as well, and the console stays after the program.
    if (console.attachedProcesses() != 1) return false;
    return console.isConsole(ProcessStream::Input) && console.isConsole(ProcessStream::Output) &&
           console.isConsole(ProcessStream::Error);
}

bool holdConsoleUntilKey(ProcessConsole& console, bool somethingToRead) {
    if (!somethingToRead || !consoleClosesWithProcess(console)) return false;
    console.show(kCloseNotice);
    console.awaitKey();
    return true;
}

}  // namespace s2p::platform
