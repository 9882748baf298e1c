#include "convert/number_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/line_text.h"

// Every allocation of this test program is counted.
namespace {
std::atomic<long> allocationCount{0};
}
void* operator new(size_t size) {
    ++allocationCount;
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace s2p {
namespace {

struct NumberCase {
    const char* text;
    double expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TextToNumber, ReadsEveryNotation) {
    const NumberCase cases[] = {
        {"1.5E9", 1.5e9},     {"1.5e+9", 1.5e9},   {"1.5D9", 1.5e9},     {"1.5d9", 1.5e9},
        {"12dB", 12},         {"&H1F", 31},        {"&b101", 5},         {"&17", 15},
        {"&o78", 7},          {"&HFFFFFFFFFFFFFFFF", -1}, {"&", 0},      {"&H", 0},
        {"0x1A", 0},          {"-0x1A", -26},      {"-0x1p3", -8},       {"  -.5", -0.5},
        {"+3", 3},            {"", 0},             {"abc", 0},           {"inf", kInf},
        {"-Infinity", -kInf}, {"1e400", kInf},     {"-1e400", -kInf},    {"1e-400", 0},
        {"5.", 5},            {".5", 0.5},         {"1.5GHz", 1.5},      {"1e", 1},
        {"1e+", 1},           {"2.5e-3x", 2.5e-3}, {"1.000000000E+09", 1e9},
        {"-1.234567E-01", -0.1234567},             {"0.1 0.2", 0.1},     {"4.9e-324", 4.9e-324},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.000000000000000000000000001", 1e-27},  {"9007199254740993", 9007199254740993.0},
        {"\v7", 7},           {"1;2", 1},          {"--5", 0},           {"+-5", 0},
        {"1.7976931348623157e308", 1.7976931348623157e308}, {"-infinityD-01", -kInf},
        {"1.d0999999999999999999901", kInf},  {"1D-0999999999999999999901", 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Exponent digits beyond any double still count as huge: an exponent that
// were summed without a ceiling would wrap around 2^64 and read small
// (2^64 + 1 as 1, 2^64 - 1 as -1).
TEST(TextToNumber, ExponentsPastTwoToThe64StayHuge) {
    const NumberCase cases[] = {
        {"+0x1p18446744073709551617", kInf},   {"-0x1p18446744073709551617", -kInf},
        {"+0x1p-18446744073709551615", 0},     {"+0x1p+36893488147419103233", kInf},
        {"1D18446744073709551617", kInf},      {"1d-18446744073709551615", 0},
        {"1e18446744073709551617", kInf},      {"1.5e-18446744073709551615", 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(TextToNumber, SignOfZeroFollowsTheText) {
    // A sign without digits is dropped; a signed zero keeps its sign.
    EXPECT_FALSE(std::signbit(textToNumber("-")));
    EXPECT_FALSE(std::signbit(textToNumber("-abc")));
    EXPECT_TRUE(std::signbit(textToNumber("-0")));
    EXPECT_TRUE(std::signbit(textToNumber("-0.0e5")));
    EXPECT_TRUE(std::signbit(textToNumber("-1e-400")));
}

TEST(TextToNumber, NotANumberKeepsItsSign) {
    double plain = textToNumber("nan");
    double negative = textToNumber("-NaN(123)");
    EXPECT_TRUE(std::isnan(plain));
    EXPECT_FALSE(std::signbit(plain));
    EXPECT_TRUE(std::isnan(negative));
    EXPECT_TRUE(std::signbit(negative));
    EXPECT_EQ(std::bit_cast<uint64_t>(textToNumber("-nan")), 0xFFF8000000000000u);
}

// Numbers whose rounding is hard: ties, the edges of the subnormal range
// and of the largest double, and digits far beyond a double's precision.
TEST(TextToNumber, RoundsHardCasesCorrectly) {
    struct BitsCase {
        const char* text;
        uint64_t bits;
    };
    const BitsCase cases[] = {
        {"9007199254740993", 0x4340000000000000u},  // tie, to even
        {"9007199254740995", 0x4340000000000002u},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFu},
        {"2.2250738585072012e-308", 0x0010000000000000u},
        {"2.4703282292062327e-324", 0x0000000000000000u},  // just below half the smallest step
        {"2.4703282292062328e-324", 0x0000000000000001u},
        {"4.9406564584124654e-324", 0x0000000000000001u},
        {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFu},
        {"1.7976931348623159e308", 0x7FF0000000000000u},
        {"-9.68090745190E+29", 0xC6287023CA8DCF97u},
        {"1e23", 0x44B52D02C7E14AF6u},
        {"123456789012345678901234567890e-40", 0x3DAB25FFD636EC12u},
        {"7.038531D-26", 0x3AB5C87FB0000000u},
        // Hexadecimal forms are read after a sign only.
        {"+0x1.fffffffffffff8p0", 0x4000000000000000u},  // tie, to even
        {"+0x1.00000000000008p0", 0x3FF0000000000000u},
        {"+0x1.00000000000018p0", 0x3FF0000000000002u},
        {"+0x1.000000000000081p0", 0x3FF0000000000001u},  // just above the tie
        {"+0x1Dp0", 0x403E000000000000u},  // D reads as E: 0x1E = 30
    };
    for (const BitsCase& c : cases) {
        EXPECT_EQ(std::bit_cast<uint64_t>(textToNumber(c.text)), c.bits) << c.text;
    }
    // A 900-digit number is rounded on all its digits: 1 followed by 899
    // zeros and a final 1 lies just above 10^899 x 10^-899 = 1.
    std::string longNumber = "1." + std::string(898, '0') + "1";
    EXPECT_EQ(textToNumber(longNumber), 1.0);
    std::string tieBreaker = "9007199254740993" + std::string(850, '0') + "1";
    EXPECT_EQ(textToNumber(tieBreaker + "e-851"), 9007199254740994.0) << "just above a tie";
    // With the D mark the text is rewritten to 800 digits first; the 1 far
    // behind them must still lift it off the tie.
    EXPECT_EQ(textToNumber(tieBreaker + "D-851"), 9007199254740994.0) << "just above a tie, D mark";
    EXPECT_EQ(textToNumber("9007199254740993" + std::string(850, '0') + "e-850"), 9007199254740992.0)
        << "an exact tie written with many digits rounds to even";
}

// Instrument-style numbers read the same with 24 leading zeros, and with the
// D mark (which is read by rewriting the number first) as with E.
TEST(TextToNumber, FastAndExactReadingsAgree) {
    std::mt19937_64 random(20261222);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        int digits = 1 + static_cast<int>(bits % 17);
        int exponent = static_cast<int>((bits >> 8) % 61) - 30;
        double mantissa = static_cast<double>(random() >> 11) / 9007199254740992.0;
        std::snprintf(text, sizeof text, "%.*E", digits, mantissa * std::pow(10.0, exponent));
        if ((bits >> 21) & 1) {
            for (char* c = text; *c; ++c) {
                if (*c == 'E') *c = 'D';
            }
        }
        std::string padded = std::string(24, '0') + text;
        ASSERT_EQ(std::bit_cast<uint64_t>(textToNumber(text)), std::bit_cast<uint64_t>(textToNumber(padded)))
            << text;
#if defined(__x86_64__)
        // Where the standard library's own reader is exact, it is a third opinion.
        std::string reference(text);
        for (char& c : reference) {
            if (c == 'D') c = 'E';
        }
        double expected = 0;
        std::from_chars(reference.data(), reference.data() + reference.size(), expected);
        ASSERT_EQ(std::bit_cast<uint64_t>(textToNumber(text)), std::bit_cast<uint64_t>(expected)) << text;
#endif
    }
}

// Reading a number allocates nothing, whatever its form or length.
TEST(TextToNumber, AllocatesNothing) {
    const std::vector<std::string> texts = {
        "1.5E9", "-1.234567890123456789D-01", "&HFFFFFFFFFFFFFFFF", "-0x1.fffffffffffff8p0", "  -.5", "nan(1)",
        "0.1 0.2", "9007199254740993" + std::string(850, '0') + "1e-851",
        "1" + std::string(1000000, '0') + "D-1000000", std::string(2000, '7') + "e-2300",
    };
    long before = allocationCount.load();
    double sum = 0;
    for (const std::string& text : texts) sum += textToNumber(text);
    EXPECT_EQ(allocationCount.load(), before);
    EXPECT_TRUE(std::isnan(sum));
}

}  // namespace
}  // namespace s2p
