// The fault settings of file_io, shared by its backends. Each check costs
// one predictable branch while no fault is switched on.
#pragma once

#include <atomic>
#include <cstddef>

namespace s2p::platform::faults {

// Set while any fault is switched on.
extern std::atomic<bool> active;

// The settings themselves; read only while `active`.
size_t writable(size_t count);
size_t readable(size_t count);
bool closeFails();

// Cuts a write of `count` bytes to what may still be put; false when nothing
// may (the write fails).
inline bool writeAllowed(size_t& count) {
    if (!active.load(std::memory_order_relaxed)) return true;
    size_t allowed = writable(count);
    if (allowed == 0 && count > 0) return false;
    count = allowed;
    return true;
}

// Cuts a read of `count` bytes to what may still be got; false once reads
// fail.
inline bool readAllowed(size_t& count) {
    if (!active.load(std::memory_order_relaxed)) return true;
    count = readable(count);
    return count != 0;
}

inline bool closeAllowed() { return !active.load(std::memory_order_relaxed) || !closeFails(); }

}  // namespace s2p::platform::faults
