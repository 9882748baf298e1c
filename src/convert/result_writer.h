// The lines of the one-port output file on channel 2.
#pragma once

#include <string_view>

#include "convert/network_math.h"

namespace s2p {

inline constexpr int32_t kOutputChannel = 2;

// The cleaned, upper-cased option line and a line end.
void writeOptionLine(std::string_view line);

// Frequency text as the input spelled it, then gamma in two picture fields
// of the file's format, then a line end.
void writeDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format);

}  // namespace s2p
