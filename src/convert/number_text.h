// Reading numbers from text: decimal numbers with "D" accepted as the
// exponent mark, "&"-prefixed binary, octal and hexadecimal integers, and
// the words inf and nan. Never fails: text without a number reads as 0.
#pragma once

#include <string_view>

namespace s2p {

double textToNumber(std::string_view text);

}  // namespace s2p
