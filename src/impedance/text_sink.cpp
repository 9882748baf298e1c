/*
 * Gathers text in one string that callers may also fill in place, and empties it to its
 * destination on flush.
 */
#include "impedance/text_sink.h"

#include "channels/channels.h"
#include "platform/standard_output.h"

namespace s2p {

char* TextSink::reserve(size_t count) {
    size_t used = pending_.size();
    pending_.resize(used + count);
    return pending_.data() + used;
}

bool TextSink::flush() {
    if (!pending_.empty()) {
        if (channel_ == kStandardOutput) {
            // The write stands first in the expression, so an earlier failure does not skip it.
            failed_ = !platform::writeStandardOutput(pending_.data(), pending_.size()) || failed_;
        } else {
            writeText(channel_, pending_, 0);
        }
        pending_.clear();
    }
    return !failed_;
}

}  // namespace s2p
