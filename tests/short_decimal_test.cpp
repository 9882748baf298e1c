// Short decimals (at most 19 digits, a power of ten of at most 22) against
// an exact reading. The same source is built a second time where double
// expressions are evaluated on the x87 unit with its 64-bit significand
// (32-bit x86 with -mfpmath=387), where one division of two exact doubles
// is rounded twice and can land one unit off: there the reader has to
// leave such texts to its general path.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <random>
#include <string>

#include "support/exact_decimal.h"
#include "support/line_text.h"

namespace s2p {
namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

TEST(ShortDecimals, TextsWhereARoundingTwiceMissesReadCorrectly) {
    // The first rounds one unit off when its quotient is first rounded to
    // 64 bits; the others are the edges of the short path (signs, the
    // other spellings, the largest power, the largest exact integer).
    const char* const texts[] = {"9007199254739229e-20", "9007199254739229E-20", "0.00009007199254739229",
                                 "5.909285E-02", "1e-22", "9007199254740991e-22", "4503599627370497e-16",
                                 "-9007199254739229e-20", "1D+09", "123456789012345678e-3"};
    for (const char* text : texts) {
        EXPECT_EQ(bitsOf(textToNumber(text)), bitsOf(testing::readDecimalTextExactly(text))) << text;
    }
}

// Sixteen-digit integers below 2^53 over powers of ten of 1 to 22: where the
// x87 unit's double rounding shows (about 16 texts in 100,000).
TEST(ShortDecimals, ManySixteenDigitQuotientsAgreeWithTheExactReading) {
    std::mt19937_64 random(20261225);
    const uint64_t lowest = 1000000000000000;
    const uint64_t highest = uint64_t{1} << 53;
    int wrong = 0;
    for (int i = 0; i < 100000; ++i) {
        const uint64_t digits = lowest + random() % (highest - lowest);
        const int power = 1 + static_cast<int>(random() % 22);
        const std::string text = std::to_string(digits) + "e-" + std::to_string(power);
        if (bitsOf(textToNumber(text)) != bitsOf(testing::readDecimalTextExactly(text))) {
            if (++wrong <= 5) ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(wrong, 0);
}

#ifdef S2P_EXPECT_X87_EVALUATION
// The build this test is compiled for on purpose: without it the test
// above would prove nothing about the x87 unit.
TEST(ShortDecimals, ThisBuildEvaluatesDoublesOnTheX87Unit) { EXPECT_EQ(FLT_EVAL_METHOD, 2); }
#endif

}  // namespace
}  // namespace s2p
