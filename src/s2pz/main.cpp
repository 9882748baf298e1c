#include <cstdio>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "platform/file_io.h"
#include "platform/float_env.h"
#include "platform/closing_console.h"
#include "s2pz/command_line.h"
#include "s2pz/impedance_run.h"

namespace {

int answer(const std::string& text) {
    // The flush is part of the test: buffered text can fail as late as here, on a full disk for
    // example.
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

int runS2pz(int argumentCount, char** arguments) {
    using namespace s2p;
    platform::setExtendedPrecision();
    platform::prepareFileIo();
    // A control event must not leave the new file of a replacement behind.
    armBatchControlEvents();
    std::vector<std::string> words(arguments + 1, arguments + argumentCount);
    // A double click without a file: how to give it one.
    ParsedCommand command = commandOfStart(words, platform::consoleClosesWithProcess(platform::processConsole()));
    switch (command.action) {
        case CommandAction::Help:
            return answer(impedanceUsage());
        case CommandAction::Version:
            return answer(std::string("s2pz ") + S2P_PROGRAM_VERSION + "\n");
        case CommandAction::Wrong:
            std::fprintf(stderr, "s2pz: %s\nTry 's2pz --help' for more information.\n", command.problem.c_str());
            return 2;
        case CommandAction::Run:
            break;
    }
    return runImpedance(command.options);
}

}  // namespace

int main(int argc, char** argv) {
    // A copy over a target that a kill cut short is finished before anything else.
    s2p::platform::finishInterruptedCopies();
    int code = runS2pz(argc, argv);
    // A control event's thread ends the process with the event's status.
    s2p::stopHereIfProcessEnding();
    s2p::shutdownChannels();
    // Started outside a console (a file dropped on it, a double click), the
    // program keeps what it wrote (a summary, a refusal, the usage) on
    // screen until a key: every run writes something.
    s2p::platform::holdConsoleUntilKey(s2p::platform::processConsole(), true);
    return code;
}
