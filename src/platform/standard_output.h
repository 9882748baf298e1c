// Standard output as a byte stream: what is written arrives unchanged, with
// no line-end translation on any system.
#pragma once

#include <cstddef>

namespace s2p::platform {

// Writes all `count` bytes to standard output. False when any could not be
// written (a closed pipe, a full disk).
bool writeStandardOutput(const void* source, size_t count);

}  // namespace s2p::platform
