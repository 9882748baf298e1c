#include "app/prompt_loop.h"

#include <optional>
#include <string>
#include <utility>

#include "app/run_modes.h"
#include "channels/channels.h"
#include "console/console_output.h"
#include "console/console_window.h"
#include "console/line_input.h"
#include "convert/conversion_job.h"
#include "platform/file_names.h"

namespace s2p {

namespace {

// Blanks a failed input row up to the window's 27th column.
constexpr size_t kBlankWidth = 27;

// The base name of the files: a typed name is console text, which becomes
// the file system's bytes; a name from redirected input is those bytes
// already. False for a typed name the file system cannot spell.
bool fileBaseOf(const std::string& item, std::string& fileBase) {
    if (!itemsWereTyped()) {
        fileBase = item;
        return true;
    }
    return platform::fileNameFromConsoleText(item, fileBase);
}

// The base name as the window shows it.
std::string shownBaseOf(const std::string& item) {
    if (itemsWereTyped() || !hasConsoleWindow()) return item;
    return platform::consoleTextFromFileName(item);
}

}  // namespace

void writeGreeting() {
    setUpConsoleChannel();
    writeText(kConsoleChannel, "Enter filename without .s2p", kLineEndFlag);
}

CycleOutcome runPromptCycle() {
    setUpConsoleChannel();
    writeLineEnd(kConsoleChannel, kLineEndFlag);
    std::string base;
    std::string fileBase;
    for (;;) {
        consoleInput("File: ", false, false);
        takeInputItem(base);
        // Past the end of redirected input every name reads empty; an empty
        // name would look for ".s2p" again on every cycle.
        if (base.empty() && redirectedInputExhausted()) return CycleOutcome::InputExhausted;
        if (fileBaseOf(base, fileBase)) {
            if (std::optional<NamedInput> opened = openNamedInput(fileBase)) {
                // A name given with its ".s2p" lost those four ASCII bytes in
                // both spellings.
                base.resize(base.size() - (fileBase.size() - opened->base.size()));
                fileBase = std::move(opened->base);
                break;
            }
        }
        if (redirectedInputExhausted()) return CycleOutcome::InputExhausted;
        // Ask again on the row the cursor stands on; a terminal of plain
        // lines asks on the next line, where its echo left the cursor.
        if (lineDialogue()) continue;
        placeCursor(0, 1, -1);
        writeText(kConsoleChannel, std::string(kBlankWidth, ' '), 0);
        placeCursor(0, 1, -1);
    }
    if (!lineDialogue()) writeLineEnd(kConsoleChannel, kLineEndFlag);
    if (convertFile(fileBase) == JobOutcome::Created) {
        writeText(kConsoleChannel, outputFileOf(shownBaseOf(base)), 0);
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
