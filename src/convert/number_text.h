// Reading numbers from text: decimal numbers with "D" accepted as the
// exponent mark, "&"-prefixed binary, octal and hexadecimal integers, and
// the words inf and nan. Never fails: text without a number reads as 0.
#pragma once

#include <string_view>

namespace s2p {

// The number at the front of `text`; also tells how many leading characters
// of the text are known to hold no space, so a caller looking for the end of
// the field can start its search there.
double textToNumber(std::string_view text, size_t& spaceFreePrefix);

}  // namespace s2p
