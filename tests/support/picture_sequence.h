// Pictured values one at a time, as a sequence that remembers where in its
// picture the next value goes: how the tests compare the line writer with
// the same values written piece by piece. Each piece goes through
// writeText on the channel given.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/picture_format.h"

namespace s2p {

// Flags of formatPictured.
inline constexpr uint32_t kItemLineEnd = 1;             // CR LF after the value
inline constexpr uint32_t kItemLastItem = 0x80000000u;  // sequence ends after it

// Starts a sequence with its own copy of the picture.
void beginPictured(std::string_view picture);

// Starts a sequence with a picture parsed earlier, which must stay alive
// and unchanged until the sequence ends (its last item or endPictured).
void beginPictured(const ParsedPicture& picture);

// Lays out one value of the sequence on `channel`; without an open
// sequence, in the empty field.
void formatPictured(int32_t channel, double value, uint32_t flags);

// Writes the literal text in front of the next field when the sequence
// laid out no value, and ends the sequence.
void endPictured(int32_t channel);

}  // namespace s2p
