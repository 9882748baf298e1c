// The lines of the one-port output file on channel 2.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/network_math.h"

namespace s2p {

inline constexpr int32_t kOutputChannel = 2;

// The cleaned, upper-cased option line and a line end.
void writeOptionLine(std::string_view line);

// Frequency text as the input spelled it, then gamma in two picture fields
// of the file's format, then a line end.
void writeDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format);

// The most bytes layOutDataLine writes for a frequency text of `textSize`.
size_t dataLineRoom(size_t textSize);

// The bytes writeDataLine would write, laid out at `out`, which has room
// for dataLineRoom of the text's size. Returns the end of what it wrote.
char* layOutDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format, char* out);

}  // namespace s2p
