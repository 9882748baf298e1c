// Where a program's text goes: a file channel, or standard output as
// bytes. Text is gathered and handed on in large pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace s2p {

class TextSink {
public:
    // kStandardOutput, or the number of an open file channel.
    explicit TextSink(int32_t channel) : channel_(channel) {}
    static constexpr int32_t kStandardOutput = -1;

    void append(std::string_view text) { pending_ += text; if (pending_.size() >= kPiece) flush(); }
    void append(char c) { pending_ += c; }
    // Room for `count` more characters at the end, to be filled and then
    // committed with commit(end).
    char* reserve(size_t count);
    void commit(char* end) { pending_.resize(static_cast<size_t>(end - pending_.data())); if (pending_.size() >= kPiece) flush(); }

    // Hands the gathered text on. False once any write has failed
    // (standard output only: a channel keeps its own failure).
    bool flush();
    // True once a write to standard output has failed (its reader gone).
    bool failed() const { return failed_; }

private:
    static constexpr size_t kPiece = 1 << 16;
    int32_t channel_;
    std::string pending_;
    bool failed_ = false;
};

}  // namespace s2p
