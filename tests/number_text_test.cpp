#include "convert/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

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
        {"1.7976931348623157e308", 1.7976931348623157e308},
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

// The reading of plain instrument numbers must agree bit for bit with a
// correctly rounded conversion of the same text.
TEST(TextToNumber, AgreesWithCorrectRoundingOnRandomNumbers) {
    std::mt19937_64 random(20261222);
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        int digits = 1 + static_cast<int>(bits % 17);
        int exponent = static_cast<int>((bits >> 8) % 61) - 30;
        double mantissa = static_cast<double>(random() >> 11) / 9007199254740992.0;
        const char* sign = (bits >> 20) & 1 ? "-" : "";
        std::snprintf(text, sizeof text, "%s%.*E", sign, digits, mantissa * std::pow(10.0, exponent));
        if ((bits >> 21) & 1) {
            // Same number with D as the exponent mark and a trailing unit.
            for (char* c = text; *c; ++c) {
                if (*c == 'E') *c = 'D';
            }
        }
        std::string reference(text);
        for (char& c : reference) {
            if (c == 'D') c = 'E';
        }
        double expected = 0;
        std::from_chars(reference.data(), reference.data() + reference.size(), expected);
        ASSERT_EQ(std::bit_cast<uint64_t>(textToNumber(text)), std::bit_cast<uint64_t>(expected))
            << text;
    }
}

}  // namespace
}  // namespace s2p
