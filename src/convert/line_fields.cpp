#include "convert/line_fields.h"

#include <cstring>

#include "convert/number_text.h"

namespace s2p {

namespace {

// The first space of `text`, of which the first `spaceFree` characters hold
// none. A number usually ends right at its field's end: one look then
// saves the search.
size_t firstSpace(std::string_view text, size_t spaceFree) {
    if (spaceFree < text.size() && text[spaceFree] == ' ') return spaceFree;
    return text.find(' ', spaceFree);
}

// Moves the line's start past the field ending at `space` and the spaces
// after it; to the end when there is no space.
void dropField(LineBuffer& line, size_t space) {
    if (space == std::string_view::npos) {
        line.start = line.bytes.size();
        return;
    }
    size_t next = line.start + space;
    while (next < line.bytes.size() && line.bytes[next] == ' ') ++next;
    line.start = next;
}

}  // namespace

double takeNextNumber(LineBuffer& line) {
    std::string_view text = line.text();
    size_t spaceFree;
    double value = textToNumber(text, spaceFree);
    dropField(line, firstSpace(text, spaceFree));
    return value;
}

double takeFirstNumber(LineBuffer& line, std::string_view& field) {
    std::string_view text = line.text();
    size_t spaceFree;
    double value = textToNumber(text, spaceFree);
    size_t space = firstSpace(text, spaceFree);
    field = space == std::string_view::npos ? std::string_view{} : text.substr(0, space);
    dropField(line, space);
    return value;
}

}  // namespace s2p
