// The generic backend of platform/extended_math.h, included by it, for
// machines without an x87 unit: the C library's long double functions,
// which reduce angles of any size themselves.
#pragma once

#include <cmath>

namespace s2p::platform {

inline long double extendedTenToThe(long double x) { return powl(10.0L, x); }

inline void extendedSineAndCosine(long double angle, long double& sine, long double& cosine) {
    sine = sinl(angle);
    cosine = cosl(angle);
}

inline long double extendedLogTen(long double x) { return log10l(x); }

inline long double extendedArcTangent(long double y, long double x) { return atan2l(y, x); }

inline long double extendedNaturalLog(long double x) { return logl(x); }

}  // namespace s2p::platform
