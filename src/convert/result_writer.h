// The lines of the one-port output file on channel 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/network_math.h"

namespace s2p {

inline constexpr int32_t kOutputChannel = 2;

// The cleaned, upper-cased option line and a line end.
void writeOptionLine(std::string_view line);

// The most bytes layOutDataLine writes for a frequency text of `textSize`.
size_t dataLineRoom(size_t textSize);

// One data line, laid out at `out`, which has room for dataLineRoom of the
// text's size: the frequency text as the input spelled it, gamma in two
// picture fields of the file's format, CR LF. Returns the end of what it
// wrote.
char* layOutDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format, char* out);

// layOutDataLine at bytes[size..], `bytes` grown when it has no room (by
// half again at least, so a buffer kept for many lines soon stops growing).
// Returns the size with the line.
size_t appendDataLine(std::string& bytes, size_t size, std::string_view frequencyText, const Complex& gamma,
                      NumberFormat format);

// Writes data lines laid out by layOutDataLine to the output.
void writeDataLines(const char* bytes, size_t size);

}  // namespace s2p
