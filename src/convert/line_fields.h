// The fields of a cleaned data line, taken off its front one at a time.
#pragma once

#include <string>
#include <string_view>

namespace s2p {

// The text of the line being processed. Fields are consumed from the front
// by moving `start`, so taking a field never moves the rest of the line.
struct LineBuffer {
    std::string bytes;
    size_t start = 0;

    std::string_view text() const { return {bytes.data() + start, bytes.size() - start}; }
    bool empty() const { return start >= bytes.size(); }
};

// Reads the number at the front of the line, then removes the first field
// and the spaces after it. An empty line reads 0 and stays empty.
double takeNextNumber(LineBuffer& line);

// takeNextNumber that also gives the line's first field as it was: the
// characters before the first space, empty when the line has none. The
// view points into the line's bytes: it holds while they are not changed.
double takeFirstNumber(LineBuffer& line, std::string_view& field);

}  // namespace s2p
