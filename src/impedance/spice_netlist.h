// The chosen model as a SPICE subcircuit: BASE.cir, two pins (1 and 2),
// one line per element with 6 significant digits, comment lines for the
// source file, the model, the band and the fit error. Names use letters,
// digits and underscores only, which every common SPICE reader takes.
#pragma once

#include <string>
#include <string_view>

#include "impedance/model_fit.h"

namespace s2p {

// A subcircuit name from a file's base name: every character other than a
// letter, digit or underscore becomes an underscore, and a name that does
// not start with a letter gets "part_" before it.
std::string subcircuitName(std::string_view baseName);

struct NetlistSource {
    std::string_view fileName;   // the input as given
    std::string_view baseName;   // its last component without .s2p
    double fromHz = 0.0, toHz = 0.0;
};

// The netlist of `fit` (a model that was fitted), lines ended by "\n".
std::string spiceNetlist(const ModelFit& fit, const NetlistSource& source);

}  // namespace s2p
