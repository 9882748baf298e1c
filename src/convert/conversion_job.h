// One conversion: BASE.s2p (two-port) into BASE.s1p (one-port).
#pragma once

#include <string>
#include <string_view>

#include "convert/chunked_conversion.h"
#include "convert/line_fields.h"
#include "convert/network_math.h"
#include "convert/point_reader.h"
#include "convert/two_port_input.h"

namespace s2p {

enum class JobOutcome { Created, Invalid };

// With channel 1 open on the input (two_port_input.h): reads the lines
// before the data (readTwoPortHeader), writes a new
// BASE.s1p and closes both channels. Created when the new file is complete
// and has replaced BASE.s1p in one step. Invalid, with BASE.s1p left as it
// was, when there is no option line, the file is one the reading rules
// would misread (see refused_inputs.h), BASE.s1p cannot be replaced or is
// the input itself, a read or write failed, or a console control event
// closed the channels under the running conversion (see markProcessEnding).
JobOutcome convertFile(std::string_view base);

// Why a conversion gave Invalid.
enum class InvalidReason {
    None,            // Created
    NoOptionLine,    // the input has no line that starts with "#"
    Refused,         // other parameters than S, or a layout of points the lines cannot carry
    InputFailed,     // reading the input failed, before the option line or after it
    OutputNotWritten,  // BASE.s1p could not be replaced, or writing it failed
    Interrupted,     // a console control event ended the process meanwhile
};

// convertFile, also telling why when the outcome is Invalid. Big inputs
// are read in chunks on every usable processor (chunkPlanFor), by one such
// conversion at a time in the process; the others read line by line.
JobOutcome convertFile(std::string_view base, InvalidReason& reason);

// convertFile with the data lines read as `plan` says, whatever the input's
// size. Every plan gives the same output and outcome.
JobOutcome convertFile(std::string_view base, const ChunkPlan& plan, InvalidReason& reason);

}  // namespace s2p
