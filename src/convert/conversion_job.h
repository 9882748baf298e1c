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

// With channel 1 open on the input: finds the option line, writes BASE.s1p
// and closes both channels. Invalid when there is no option line, the output
// cannot be created, or a read or write failed; an output file that was
// created for an Invalid conversion is removed again. Also Invalid when a
// console control event closed the channels under the running conversion
// (see markProcessEnding).
JobOutcome convertFile(std::string_view base);

// The name of the output file that a running conversion has open and not
// yet finished, as openChannel was given it; empty when there is none. Set
// and cleared while channel 2 is held (ChannelGuard), so that whoever holds
// channel 2 sees a name that matches the channel. Safe from any thread.
std::string unfinishedOutput();

// Cleans a line in place: tabs become spaces, commas points, a "!" ends the
// line; leading spaces and trailing spaces and NULs go.
void normalizeLine(LineBuffer& line);

// Upper-cases the letters that the character locale marks as lower case.
void upperCaseLine(LineBuffer& line);

// DB when the line contains "DB", else RI when it contains "RI", else MA.
NumberFormat numberFormatOf(std::string_view optionLine);

}  // namespace s2p
