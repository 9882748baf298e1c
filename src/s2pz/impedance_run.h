// One s2pz run: each file read once, its summary, table and picture
// written as the options ask.
#pragma once

#include <string>

#include "s2pz/command_line.h"

namespace s2p {

// Processes every file of `options` in order. A file that fails gets one
// line on standard error, "s2pz: NAME: REASON", and leaves no output of its
// own behind (an earlier BASE.csv or BASE.svg stays as it was). A write
// failure on standard output ends the run with one such line. Returns 1
// when any file failed, else 3 when a limit failed or could not be
// checked, else 0.
int runImpedance(const ImpedanceOptions& options);

// The name of an output of the input `base`: BASE + extension beside the
// input, or the last component of BASE + extension inside `folder`.
std::string outputName(const std::string& base, const std::string& folder, const char* extension);

}  // namespace s2p
