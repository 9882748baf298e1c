// Where the lines of a two-port file come from: channel 1, or bytes in
// memory that the channel's text rules have already passed (a chunk of the
// file). Either way a line comes out as the channel's readLine gives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/line_fields.h"

namespace s2p {

class LineSource {
public:
    // The lines of channel `n`, from where it stands.
    static LineSource ofChannel(int32_t n);
    // The lines of data[0..size), by the line rules of an Input channel
    // (kLinePiece, takeLinePiece). A line starts after every LF, so bytes
    // that end after an LF hold whole lines only.
    static LineSource ofBytes(const char* data, size_t size);

    // Replaces `line` with the next line, as read (not cleaned), and starts
    // it at its first byte. False, leaving `line` alone, when none is left.
    bool next(LineBuffer& line);

private:
    LineSource() = default;

    bool fromChannel_ = false;
    int32_t channel_ = 0;
    const char* data_ = nullptr;
    size_t position_ = 0;
    size_t end_ = 0;
};

}  // namespace s2p
