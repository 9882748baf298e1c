#include "app/run_modes.h"

#include <cstdlib>

#include "app/prompt_loop.h"
#include "channels/channels.h"
#include "convert/conversion_job.h"
#include "platform/file_io.h"
#include "platform/float_env.h"

namespace s2p {

RunMode chooseRunMode(int argumentCount) {
    return argumentCount == 2 ? RunMode::Batch : RunMode::Interactive;
}

void prepareProcess() {
    platform::setExtendedPrecision();
    platform::prepareFileIo();
}

void endProcess(int code) {
    shutdownChannels();
    std::exit(code);
}

void runBatch(std::string_view baseName) {
    if (!openInputFile(baseName)) endProcess(1);
    endProcess(convertFile(baseName) == JobOutcome::Created ? 0 : 1);
}

int runProgram(int argumentCount, char** arguments) {
    prepareProcess();
    if (chooseRunMode(argumentCount) == RunMode::Batch) runBatch(arguments[1]);
    runInteractive();
}

}  // namespace s2p
