#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/closing_console.h"

namespace s2p::platform {

namespace {

DWORD standardHandleOf(ProcessStream stream) {
    switch (stream) {
        case ProcessStream::Input:
            return STD_INPUT_HANDLE;
        case ProcessStream::Output:
            return STD_OUTPUT_HANDLE;
        case ProcessStream::Error:
            break;
    }
    return STD_ERROR_HANDLE;
}

class WindowsConsoleOfProcess final : public ProcessConsole {
public:
    unsigned attachedProcesses() override {
        // Two places are enough to tell one process from several; the
        // count returned is the whole list's in any case.
        DWORD processes[2] = {};
        return static_cast<unsigned>(GetConsoleProcessList(processes, 2));
    }

    // A console handle answers GetConsoleMode; a file, a pipe or NUL does not.
    bool isConsole(ProcessStream stream) override {
        HANDLE handle = GetStdHandle(standardHandleOf(stream));
        DWORD mode = 0;
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
    }

    void show(std::string_view text) override {
        DWORD written = 0;
        WriteConsoleA(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
                      nullptr);
    }

    void awaitKey() override {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        // Keys pressed while the files converted do not count.
        FlushConsoleInputBuffer(input);
        for (;;) {
            INPUT_RECORD record = {};
            DWORD read = 0;
            if (!ReadConsoleInputA(input, &record, 1, &read) || read == 0) return;
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
        }
    }
};

}  // namespace

ProcessConsole& processConsole() {
    static WindowsConsoleOfProcess console;
    return console;
}

}  // namespace s2p::platform
