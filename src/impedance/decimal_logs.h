// Logarithms and powers of ten by the x87 unit where there is one (see
// platform/extended_math.h), so that every x86 build of s2pz finds the same
// resonance and draws the same picture, whatever its C library.
#pragma once

#include "platform/extended_math.h"

namespace s2p {

// log10(x), rounded once to double.
inline double logTen(double x) { return static_cast<double>(platform::extendedLogTen(x)); }

// 10^x, rounded once to double.
inline double tenToThe(double x) { return static_cast<double>(platform::extendedTenToThe(x)); }

}  // namespace s2p
