#include "app/run_modes.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
    // A copy over a target that a kill cut short is finished before anything else.
    s2p::platform::finishInterruptedCopies();
    return s2p::runProgram(argc, argv);
}
