// One conversion: BASE.s2p (two-port) into BASE.s1p (one-port).
#pragma once

#include <string>
#include <string_view>

#include "convert/line_fields.h"
#include "convert/network_math.h"

namespace s2p {

enum class JobOutcome { Created, Invalid };

inline constexpr int32_t kInputChannel = 1;

// Opens BASE.s2p on channel 1 for text input. False when it cannot be
// opened; then nothing stays open.
bool openInputFile(std::string_view base);

// The same for the file `name` itself, as it is given.
bool openInputFileNamed(std::string_view name);

// With channel 1 open on the input: finds the option line, writes a new
// BASE.s1p and closes both channels. Created when the new file is complete
// and has replaced BASE.s1p in one step. Invalid, with BASE.s1p left as it
// was, when there is no option line, the file is one the reading rules
// would misread (see refused_inputs.h), BASE.s1p cannot be replaced or is
// the input itself, a read or write failed, or a console control event
// closed the channels under the running conversion (see markProcessEnding).
JobOutcome convertFile(std::string_view base);

// Cleans a line in place: tabs become spaces, commas points, a "!" ends the
// line; leading spaces and trailing spaces and NULs go.
void normalizeLine(LineBuffer& line);

// Upper-cases the letters that the character locale marks as lower case.
void upperCaseLine(LineBuffer& line);

// DB when the line contains "DB", else RI when it contains "RI", else MA.
NumberFormat numberFormatOf(std::string_view optionLine);

}  // namespace s2p
