// A terminal outlives the program that ran in it (the shell goes on there),
// so on POSIX no console closes with the process.
#include "platform/closing_console.h"

namespace s2p::platform {

namespace {

class TerminalOfProcess final : public ProcessConsole {
public:
    unsigned attachedProcesses() override { return 0; }
    bool isConsole(ProcessStream) override { return false; }
    void show(std::string_view) override {}
    void awaitKey() override {}
};

}  // namespace

ProcessConsole& processConsole() {
    static TerminalOfProcess console;
    return console;
}

}  // namespace s2p::platform
