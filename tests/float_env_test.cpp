// The converter computes in long double and relies on the x87 unit carrying
// a 64-bit significand. Some C runtimes start processes with 53 bits, so
// each test first puts the unit into such a state and then checks what
// setExtendedPrecision() makes of it.
#include "platform/float_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace s2p {
namespace {

#if defined(__i386__) || defined(__x86_64__)

constexpr uint16_t kPrecisionBits = 0x0300;  // bits 8-9
constexpr uint16_t kRoundingBits = 0x0C00;   // bits 10-11
constexpr uint16_t kExceptionMasks = 0x003F;  // bits 0-5

// Clears pending exception flags first, so that unmasking raises nothing.
void loadControlWord(uint16_t word) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word)); }

// Restores the control word a test found, so no state leaks into the next.
class FloatEnvTest : public ::testing::Test {
protected:
    void SetUp() override { saved = platform::x87ControlWord(); }
    void TearDown() override { loadControlWord(saved); }
    uint16_t saved = 0;
};

// 1 + 2^-k computed at run time, minus 1: what survives of 2^-k.
long double survivingPart(int k) {
    volatile long double one = 1.0L;
    volatile long double tiny = std::ldexp(1.0L, -k);
    volatile long double sum = one + tiny;
    return sum - one;
}

// The number of significand bits the unit keeps: the largest k for which
// 1 + 2^-(k-1) differs from 1.
int measuredSignificandBits() {
    int k = 1;
    while (k < 200 && survivingPart(k) != 0.0L) ++k;
    return k;
}

struct StartState {
    const char* name;
    uint16_t word;
};

// Control words a program may start with: 53-bit precision with each
// rounding mode, 24-bit precision, and the 64-bit default, each with every
// exception masked or with some unmasked bits that must stay as they are.
const StartState kStartStates[] = {
    {"Double53BitsNearest", 0x027F},
    {"Double53BitsTowardZero", 0x0E7F},
    {"Double53BitsDown", 0x067F},
    {"Single24BitsUp", 0x087F},
    {"Extended64BitsNearest", 0x037F},
    {"Double53BitsSomeExceptionsUnmasked", 0x0272},
};

TEST_F(FloatEnvTest, ControlWordGetsFullPrecisionAndNearestRounding) {
    for (const StartState& start : kStartStates) {
        loadControlWord(start.word);
        ASSERT_EQ(platform::x87ControlWord(), start.word) << start.name;
        platform::setExtendedPrecision();
        uint16_t word = platform::x87ControlWord();
        EXPECT_EQ(word & kPrecisionBits, kPrecisionBits) << start.name << ": precision bits are 11";
        EXPECT_EQ(word & kRoundingBits, 0) << start.name << ": rounding bits are 00";
        EXPECT_EQ(word & kExceptionMasks, start.word & kExceptionMasks)
            << start.name << ": exception masks untouched";
    }
}

TEST_F(FloatEnvTest, LongDoubleKeepsEverySignificandBit) {
    for (const StartState& start : kStartStates) {
        if ((start.word & kExceptionMasks) != kExceptionMasks) continue;  // arithmetic needs masks
        loadControlWord(start.word);
        platform::setExtendedPrecision();
        EXPECT_EQ(measuredSignificandBits(), std::numeric_limits<long double>::digits) << start.name;
        EXPECT_EQ(measuredSignificandBits(), 64) << start.name << ": the x87 extended format";
        EXPECT_EQ(survivingPart(63), std::ldexp(1.0L, -63)) << start.name;
    }
}

TEST_F(FloatEnvTest, LongDoubleRoundsToNearestEven) {
    struct Case {
        const char* name;
        int tinyExponent;    // 1 + m * 2^tinyExponent ...
        long double factor;  // ... with m = factor
        long double expectedSurvivor;  // in units of 2^-63
    };
    // The last kept bit of 1 + x is worth 2^-63.
    const Case cases[] = {
        {"HalfUnitTiesToEvenDown", -64, 1.0L, 0.0L},
        {"ThreeHalfUnitsTieToEvenUp", -64, 3.0L, 2.0L},
        {"AboveHalfUnitRoundsUp", -66, 5.0L, 1.0L},
        {"BelowHalfUnitRoundsDown", -66, 1.0L, 0.0L},
    };
    const uint16_t doublePrecision = 0x027F;
    for (const Case& c : cases) {
        loadControlWord(doublePrecision);
        platform::setExtendedPrecision();
        volatile long double one = 1.0L;
        volatile long double addend = c.factor * std::ldexp(1.0L, c.tinyExponent);
        volatile long double sum = one + addend;
        long double survivor = (sum - one) / std::ldexp(1.0L, -63);
        EXPECT_EQ(survivor, c.expectedSurvivor) << c.name;
    }
}

TEST_F(FloatEnvTest, FiftyThreeBitStartLosesWhatTheFixKeeps) {
    // Shows the tests above would notice a missing fix: with 53 bits the
    // 2^-63 part of a sum is lost.
    loadControlWord(0x027F);
    EXPECT_EQ(survivingPart(63), 0.0L);
    EXPECT_EQ(measuredSignificandBits(), std::numeric_limits<double>::digits);
    platform::setExtendedPrecision();
    EXPECT_NE(survivingPart(63), 0.0L);
}

#else

TEST(FloatEnvTest, NoX87UnitReportsZero) {
    platform::setExtendedPrecision();
    EXPECT_EQ(platform::x87ControlWord(), 0);
}

#endif

}  // namespace
}  // namespace s2p
