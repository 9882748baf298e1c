#include "convert/line_fields.h"

#include <cstring>

#include "convert/number_text.h"

namespace s2p {

std::string_view frequencyText(const LineBuffer& line) {
    std::string_view text = line.text();
    size_t space = text.find(' ');
    return space == std::string_view::npos ? std::string_view{} : text.substr(0, space);
}

double takeNextNumber(LineBuffer& line) {
    std::string_view text = line.text();
    size_t searchFrom;
    double value = textToNumber(text, searchFrom);
    size_t space = text.find(' ', searchFrom);
    if (space == std::string_view::npos) {
        line.start = line.bytes.size();
        return value;
    }
    size_t next = line.start + space;
    while (next < line.bytes.size() && line.bytes[next] == ' ') ++next;
    line.start = next;
    return value;
}

}  // namespace s2p
