// The extended functions of the polar conversions. The same tests run
// against the backend the build chose and, in a target of their own,
// against the generic backend that machines without an x87 unit use.
#include "platform/extended_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace s2p::platform {
namespace {

TEST(ExtendedFunctions, WholePowersOfTenAreExact) {
    long double expected = 1;
    for (int k = 0; k <= 27; ++k) {
        EXPECT_EQ(extendedTenToThe(k), expected) << "10^" << k;
        expected *= 10;
    }
}

TEST(ExtendedFunctions, TenToTheSpecialValues) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    EXPECT_TRUE(std::isnan(extendedTenToThe(std::numeric_limits<long double>::quiet_NaN())));
    EXPECT_EQ(extendedTenToThe(infinity), infinity);
    EXPECT_EQ(extendedTenToThe(-infinity), 0.0L);
    EXPECT_EQ(extendedTenToThe(6000), infinity) << "beyond the extended range";
    EXPECT_EQ(static_cast<double>(extendedTenToThe(-5000)), 0.0);
}

TEST(ExtendedFunctions, NaturalLogSpecialValues) {
    const long double infinity = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(extendedNaturalLog(1.0L), 0.0L);
    EXPECT_FALSE(std::signbit(extendedNaturalLog(1.0L)));
    EXPECT_EQ(extendedNaturalLog(0.0L), -infinity);
    EXPECT_EQ(extendedNaturalLog(infinity), infinity);
    EXPECT_TRUE(std::isnan(extendedNaturalLog(-1.0L)));
    EXPECT_TRUE(std::isnan(extendedNaturalLog(std::numeric_limits<long double>::quiet_NaN())));
    // ln 2 and ln 0.5 to the last bit of the 64-bit significand.
    EXPECT_EQ(extendedNaturalLog(2.0L), 0xb17217f7d1cf79acp-64L);
    EXPECT_EQ(extendedNaturalLog(0.5L), -0xb17217f7d1cf79acp-64L);
}

#if defined(__GLIBC__) && (defined(__i386__) || defined(__x86_64__)) && !defined(S2P_GENERIC_EXTENDED_MATH)
// The x87 logarithm against the C library's, bit for bit, over magnitudes
// of reflection coefficients, most of them close to 1 where the library
// changes its instruction.
TEST(ExtendedFunctions, NaturalLogIsTheLibraryLogBitForBit) {
    uint64_t state = 0xD1B54A32D192ED03u;
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 400000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;
        // A third over (0, 2], the rest over 1 +- 0.3, the edges of the
        // library's near-one range included.
        const double magnitude = i % 3 == 0 ? 2.0 * unit : 0.7 + 0.6 * unit;
        const long double x = magnitude;
        const long double ours = extendedNaturalLog(x);
        const long double library = logl(x);
        if (std::memcmp(&ours, &library, 10) != 0) {
            if (mismatches++ == 0) first = std::to_string(magnitude);
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// The x87 routine against the C library's power function, bit for bit,
// over decibel values far beyond what instruments write.
TEST(ExtendedFunctions, TenToTheIsTheLibraryPowerBitForBit) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        double decibels = static_cast<double>(state >> 11) * 0x1p-53 * 1200.0 - 800.0;
        long double x = static_cast<long double>(decibels) * 0.05L;
        if (extendedTenToThe(x) != powl(10.0L, x)) {
            if (mismatches++ == 0) first = std::to_string(decibels);
        }
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first << " dB";
}
#endif

TEST(ExtendedFunctions, SineAndCosineOfHugeAndSpecialAngles) {
    // The sine instruction alone would hand angles from 2^63 on back as they
    // are; they must still come out on the unit circle.
    const long double angles[] = {0x1p63L, -0x1p63L, 1e19L, -3e25L, 1e300L, 0x1p16000L};
    for (long double angle : angles) {
        long double sine = 2, cosine = 2;
        extendedSineAndCosine(angle, sine, cosine);
        EXPECT_LE(fabsl(sine), 1.0L) << static_cast<double>(angle);
        EXPECT_LE(fabsl(cosine), 1.0L) << static_cast<double>(angle);
        EXPECT_NEAR(static_cast<double>(sine * sine + cosine * cosine), 1.0, 1e-15) << static_cast<double>(angle);
    }
    for (long double angle : {std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
        long double sine = 0, cosine = 0;
        extendedSineAndCosine(angle, sine, cosine);
        EXPECT_TRUE(std::isnan(sine) && std::isnan(cosine)) << static_cast<double>(angle);
    }
}

TEST(ExtendedFunctions, SineAndCosineOnTheAxes) {
    struct Case {
        long double angle;
        long double sine;
        long double cosine;
    };
    const long double halfPi = 1.57079632679489661923132169163975144L;
    const Case cases[] = {{0, 0, 1}, {halfPi, 1, 0}, {-halfPi, -1, 0}, {2 * halfPi, 0, -1}, {3 * halfPi, -1, 0}};
    for (const Case& c : cases) {
        long double sine, cosine;
        extendedSineAndCosine(c.angle, sine, cosine);
        EXPECT_NEAR(static_cast<double>(sine), static_cast<double>(c.sine), 1e-18) << static_cast<double>(c.angle);
        EXPECT_NEAR(static_cast<double>(cosine), static_cast<double>(c.cosine), 1e-18) << static_cast<double>(c.angle);
    }
}

}  // namespace
}  // namespace s2p::platform
