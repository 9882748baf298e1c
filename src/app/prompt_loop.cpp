#include "app/prompt_loop.h"

#include <optional>
#include <string>
#include <utility>

#include "app/input_name.h"
#include "app/run_modes.h"
#include "channels/channels.h"
#include "console/console_output.h"
#include "console/console_window.h"
#include "console/line_input.h"
#include "convert/conversion_job.h"

namespace s2p {

namespace {

// Blanks a failed input row up to the window's 27th column.
constexpr size_t kBlankWidth = 27;

}  // namespace

void writeGreeting() {
    setUpConsoleChannel();
    writeText(kConsoleChannel, "Enter filename without .s2p", kLineEndFlag);
}

CycleOutcome runPromptCycle() {
    setUpConsoleChannel();
    writeLineEnd(kConsoleChannel, kLineEndFlag);
    std::string base;
    for (;;) {
        consoleInput("File: ", false, false);
        takeInputItem(base);
        // Past the end of redirected input every name reads empty; an empty
        // name would look for ".s2p" again on every cycle.
        if (base.empty() && redirectedInputExhausted()) return CycleOutcome::InputExhausted;
        if (std::optional<std::string> opened = openNamedInput(base)) {
            base = std::move(*opened);
            break;
        }
        if (redirectedInputExhausted()) return CycleOutcome::InputExhausted;
        // Ask again on the row the cursor stands on.
        placeCursor(0, 1, -1);
        writeText(kConsoleChannel, std::string(kBlankWidth, ' '), 0);
        placeCursor(0, 1, -1);
    }
    writeLineEnd(kConsoleChannel, kLineEndFlag);
    if (convertFile(base) == JobOutcome::Created) {
        writeText(kConsoleChannel, base + ".s1p", 0);
        writeText(kConsoleChannel, " created", kLineEndFlag);
        return CycleOutcome::Created;
    }
    writeText(kConsoleChannel, "Invalid", kLineEndFlag);
    return CycleOutcome::Invalid;
}

void runInteractive() {
    prepareInteractiveConsole();
    writeGreeting();
    while (runPromptCycle() != CycleOutcome::InputExhausted) {
    }
    endProcess(0);
}

}  // namespace s2p
