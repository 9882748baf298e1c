// The interactive window's main loop: it greets the user once, then asks
// for base names one after another ("File: "), converts each and reports
// the output file name with " created", or "Invalid". A name whose .s2p
// file cannot be opened is asked for again on the same row. The loop ends
// only when the process is ended from outside (Ctrl+C, Ctrl+Break, closing
// the window), or, with standard input redirected, once that input is used
// up and the last name read is empty or cannot be opened.
#pragma once

namespace s2p {

// Prepares the console window, greets and runs prompt cycles; ends the
// process (exit code 0) when redirected standard input is used up.
[[noreturn]] void runInteractive();

// Writes the greeting line.
void writeGreeting();

enum class CycleOutcome { Created, Invalid, InputExhausted };

// One cycle: a line end (an empty line, or the end of the cursor's row),
// then the prompt until a name opens, the conversion, and its message.
// InputExhausted when redirected standard input had no more to give and the
// name read last was empty or could not be opened; nothing more is written
// then.
CycleOutcome runPromptCycle();

}  // namespace s2p
