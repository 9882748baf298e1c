#include "app/run_modes.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/many_files.h"
#include "app/program_info.h"
#include "app/prompt_loop.h"
#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "platform/closing_console.h"
#include "platform/file_io.h"
#include "platform/float_env.h"
#include "platform/process_info.h"

namespace s2p {

// The count includes the program's own name, so 2 means one argument; 0 and 1 both give
// Interactive.
RunMode chooseRunMode(int argumentCount) {
    if (argumentCount == 2) return RunMode::Batch;
    return argumentCount > 2 ? RunMode::Many : RunMode::Interactive;
}

void prepareProcess() {
    platform::setExtendedPrecision();
    platform::prepareFileIo();
}

void endProcess(int code) {
    // A control event is ending the process: its thread ends it with the
    // event's status.
    stopHereIfProcessEnding();
    shutdownChannels();
    std::exit(code);
}

namespace {

void sayUnknownOption(std::string_view name) {
    std::string line = "s2p2s1p: ";
    line.append(name).append(": ").append(kUnknownOptionReason).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void runBatch(std::string_view baseName) {
    // A control event must not leave the new file of the replacement behind.
    armBatchControlEvents();
    std::optional<NamedInput> input = openNamedInput(baseName);
    if (!input) {
        // A missing file goes unsaid, as a conversion prints nothing; a
        // mistyped option would otherwise fail without a word.
        if (looksLikeOption(baseName)) {
            sayUnknownOption(baseName);
            // Its line stays readable in a console that closes with the process.
            platform::holdConsoleUntilKey(platform::processConsole(), true);
        }
        endProcess(1);
    }
    endProcess(convertFile(input->base) == JobOutcome::Created ? 0 : 1);
}

void answerInfoRequest(InfoRequest request) {
    std::string text = infoText(request);
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // The flush stands first in the condition so that it runs even after a short write; a failure
    // to deliver buffered text may show only here.
    written = std::fflush(stdout) == 0 && written;
    endProcess(written ? 0 : 1);
}

int runProgram(int argumentCount, char** arguments) {
    prepareProcess();
    switch (chooseRunMode(argumentCount)) {
        case RunMode::Batch: {
            InfoRequest request = infoRequestOf(arguments[1]);
            if (request != InfoRequest::None) answerInfoRequest(request);
            runBatch(arguments[1]);
        }
        case RunMode::Many:
            // Every argument is a name, "--help" too: a file may be called so.
            runMany(std::span<const char* const>(arguments + 1, static_cast<size_t>(argumentCount - 1)));
        case RunMode::Interactive:
            break;
    }
    // The window is for a person at a terminal; names piped or redirected
    // in are a list of files.
    if (!platform::standardInputIsTerminal()) runNamesFromInput();
    runInteractive();
}

}  // namespace s2p
