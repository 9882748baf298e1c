// One s2pz run: each file read once, its summary, table and picture
// written as the options ask.
#pragma once

#include <string>

#include "s2pz/command_line.h"

namespace s2p {

// Processes every file of `options` in order. A file that fails gets one
// line on standard error, "s2pz: NAME: REASON", and leaves no output of its
// own behind (an earlier BASE.csv or BASE.svg stays as it was). Returns 0
// when every file was done, 1 otherwise.
int runImpedance(const ImpedanceOptions& options);

// The name of an output of the input `base`: BASE + extension beside the
// input, or the last component of BASE + extension inside `folder`.
std::string outputName(const std::string& base, const std::string& folder, const char* extension);

}  // namespace s2p
