// Rectangle comparisons for tests: a whole rectangle in one expectation,
// printed as its four edges when it differs.
#pragma once

#include <ostream>

#include "platform/console_host.h"

namespace s2p::platform {

inline bool operator==(const CellRect& a, const CellRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool operator==(const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest prints a value through PrintTo when one is found by lookup.
inline void PrintTo(const CellRect& r, std::ostream* out) {
    *out << "cells (" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

inline void PrintTo(const PixelRect& r, std::ostream* out) {
    *out << "pixels (" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

}  // namespace s2p::platform
