#include "platform/extended_math.h"

#include <cmath>

// Machines without an x87 unit: the C library's long double functions,
// which reduce angles of any size themselves.

namespace s2p::platform {

long double extendedTenToThe(long double x) { return powl(10.0L, x); }

void extendedSineAndCosine(long double angle, long double& sine, long double& cosine) {
    sine = sinl(angle);
    cosine = cosl(angle);
}

}  // namespace s2p::platform
