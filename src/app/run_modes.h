// Process start-up and the choice between the two run modes.
#pragma once

#include <string_view>

#include "app/program_info.h"

namespace s2p {

enum class RunMode { Batch, Many, Interactive };

// Exactly one argument (argc 2) converts that base name silently, two or
// more convert each of them; without arguments the interactive window opens
// on a terminal, and the lines of any other standard input are the names.
RunMode chooseRunMode(int argumentCount);

// Extended-precision arithmetic; a write past a file-size limit or to a
// pipe nobody reads fails instead of ending the process. The user's
// character locale is not loaded here: a conversion loads it when its option
// line has a letter whose case could depend on it.
void prepareProcess();

// Converts BASE.s2p into BASE.s1p and ends the process: exit code 0 when
// the file was created, 1 otherwise. A BASE that ends in ".s2p" and whose
// BASE.s2p does not open is taken as the input's own name (openNamedInput).
// When neither opens and BASE reads as an option, one line on standard
// error says so (exit code 1 all the same).
[[noreturn]] void runBatch(std::string_view baseName);

// Writes the answer to a --help or --version run to standard output and
// ends the process: exit code 0, or 1 when the text could not be written.
[[noreturn]] void answerInfoRequest(InfoRequest request);

// Closes every channel (writing out buffered output) and exits with `code`;
// while a control event ends the process, waits for that end instead
// (stopHereIfProcessEnding).
[[noreturn]] void endProcess(int code);

// The program: start-up, mode choice and the mode's run.
int runProgram(int argumentCount, char** arguments);

}  // namespace s2p
