/*
 * Hands out lines one at a time through a single next(), either from a channel or from a block of
 * bytes. The factory chosen fixes the origin. For bytes, each call scans on from where the
 * previous one stopped; the block is not copied, so it must outlive the source.
 */
#include "convert/line_source.h"

#include <algorithm>
#include <cstring>

#include "channels/channels.h"

namespace s2p {

namespace {

// Reads the line that starts at `position` of data[0..end) into `line` and
// returns where the next one starts.
size_t takeLineAt(const char* data, size_t position, size_t end, std::string& line) {
    for (bool firstPiece = true; position < end; firstPiece = false) {
        // A line longer than kLinePiece is passed on in several pieces, only the first flagged as
        // such; an LF found counts in its piece.
        size_t limit = std::min(end - position, kLinePiece);
        const void* lf = std::memchr(data + position, '\n', limit);
        size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - (data + position)) + 1 : limit;
        bool complete = takeLinePiece(data + position, length, firstPiece, line);
        position += length;
        if (complete) break;
    }
    return position;
}

}  // namespace

LineSource LineSource::ofChannel(int32_t n) {
    LineSource source;
    source.fromChannel_ = true;
    source.channel_ = n;
    return source;
}

LineSource LineSource::ofBytes(const char* data, size_t size) {
    LineSource source;
    source.data_ = data;
    source.end_ = size;
    return source;
}

bool LineSource::next(LineBuffer& line) {
    if (fromChannel_) {
        if (atEnd(channel_)) return false;
        readLine(channel_, line.bytes);
    } else {
        if (position_ >= end_) return false;
        position_ = takeLineAt(data_, position_, end_, line.bytes);
    }
    line.start = 0;
    return true;
}

}  // namespace s2p
