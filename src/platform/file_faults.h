// The fault settings of file_io, shared by its backends.
#pragma once

#include <atomic>
#include <cstddef>

namespace s2p::platform::faults {

// Set while any fault is switched on.
extern std::atomic<bool> active;

// How many of `count` bytes a write may put before it comes back short.
size_t writable(size_t count);
// How many of `count` bytes a read may get; 0 once reads fail.
size_t readable(size_t count);
bool closeFails();
bool replaceFails();
bool unnamedRefused();

}  // namespace s2p::platform::faults
