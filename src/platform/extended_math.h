// The machine's extended arithmetic for the polar conversions: 10^x, the
// sine and cosine of an angle in radians, the angle of a point and the
// natural logarithm, in long double. The x86 backend
// uses the x87 unit's own instructions, so that every x86 build (whatever
// its C library) gives the same bits; the generic backend uses the C
// library's long double functions.
#pragma once

namespace s2p::platform {

// 10^x; 0 or infinity where the result leaves the long double range, NaN
// for a NaN x.
inline long double extendedTenToThe(long double x);

// The sine and cosine of `angle`; NaN for both when the angle is infinite
// or NaN. Angles of any size are reduced, so both lie within [-1, 1].
inline void extendedSineAndCosine(long double angle, long double& sine, long double& cosine);

// log10(x): -infinity for 0, NaN for a negative x or a NaN.
inline long double extendedLogTen(long double x);

// The angle of the point (x, y) in radians, within [-pi, pi], as atan2.
inline long double extendedArcTangent(long double y, long double x);

// The natural logarithm, as logl: -infinity for 0, NaN below 0.
inline long double extendedNaturalLog(long double x);

}  // namespace s2p::platform

// The backend, inline so that hot arithmetic keeps its operands in
// registers: CMake names platform/extended_math-x86.h or
// platform/extended_math-generic.h by the target processor.
#include S2P_EXTENDED_MATH_BACKEND
