// Short forms of the line and number readers for tests that only need the
// value or the first field.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/line_fields.h"
#include "convert/number_text.h"

namespace s2p {

// The number at the front of `text`, as textToNumber reads it.
inline double textToNumber(std::string_view text) {
    size_t spaceFree = 0;
    return textToNumber(text, spaceFree);
}

// The characters of the line before its first space; empty when it has none.
inline std::string_view frequencyText(const LineBuffer& line) {
    std::string_view text = line.text();
    size_t space = text.find(' ');
    return space == std::string_view::npos ? std::string_view{} : text.substr(0, space);
}

}  // namespace s2p
