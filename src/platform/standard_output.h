// Standard output and input as byte streams: what is written arrives
// unchanged and what is read is what was sent, with no line-end translation
// on any system.
#pragma once

#include <cstddef>

namespace s2p::platform {

// Writes all `count` bytes to standard output. False when any could not be
// written (a closed pipe, a full disk).
bool writeStandardOutput(const void* source, size_t count);

// Reads up to `count` bytes of standard input as they are (no line-end
// translation): the count read, 0 at its end or when it cannot be read.
size_t readStandardInput(void* destination, size_t count);

}  // namespace s2p::platform
