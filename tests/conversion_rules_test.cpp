// Line clean-up, field taking and option-line decisions.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/line_fields.h"
#include "convert/refused_inputs.h"
#include "support/line_text.h"

namespace s2p {
namespace {

std::string cleaned(std::string text) {
    LineBuffer line{std::move(text)};
    normalizeLine(line);
    return std::string(line.text());
}

TEST(NormalizeLine, BringsLinesToOneForm) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"1.0E9\t0.5\t-10,0", "1.0E9 0.5 -10.0"},
        {"! only a comment", ""},
        {"  1 2 3  ! comment", "1 2 3"},
        {"1,2,3", "1.2.3"},
        {std::string("5 6 \0\0 ", 7), "5 6"},
        {"\f5\v ", "\f5\v"},
        {"7\r", "7\r"},
        {"#GHz S ! DB", "#GHz S"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleaned(c.input), c.expected) << c.input;
}

TEST(LineFields, TakesFrequencyTextAndNumbers) {
    struct Case {
        std::string line;
        std::string frequency;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"abc 1 2", "abc", {0, 1, 2, 0}},
        {"5", "", {5, 0, 0}},
        {"1e9  0.1   0.2", "1e9", {1e9, 0.1, 0.2, 0}},
        {"0.1;0.2 7", "0.1;0.2", {0.1, 7, 0}},
        {"1.5GHz 3", "1.5GHz", {1.5, 3}},
    };
    for (const Case& c : cases) {
        LineBuffer line{c.line};
        EXPECT_EQ(frequencyText(line), c.frequency) << c.line;
        for (double expected : c.numbers) EXPECT_EQ(takeNextNumber(line), expected) << c.line;
        EXPECT_TRUE(line.empty()) << c.line;
    }
}

// The first field in one pass: the same number, text and rest of the line
// as frequencyText followed by takeNextNumber, whether or not the number
// reaches the end of its field.
TEST(LineFields, FirstNumberAlsoGivesTheFrequencyText) {
    const std::string lines[] = {
        "abc 1 2", "5", "", "1e9  0.1", "0.1;0.2 7", "1.5GHz 3", "1e 5", "1e+ 5", "&H1F 2",
        "&B 1", "0x10 3", "-0x1p4 3", "  4 5", "nan 1", "-inf 2", "1.0E-02 3", "12345678901234567890 1",
        "1,5 2", "7 ", ".5 6", "- 1", "+", "1d3 4", "3.25",
    };
    for (const std::string& text : lines) {
        LineBuffer apart{text};
        LineBuffer together{text};
        std::string_view expectedField = frequencyText(apart);
        double expected = takeNextNumber(apart);
        std::string_view field;
        double value = takeFirstNumber(together, field);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
        EXPECT_EQ(field, expectedField) << text;
        EXPECT_EQ(together.start, apart.start) << text;
    }
}

TEST(OptionLine, FormatWordFoundAnywhere) {
    struct Case {
        const char* line;
        NumberFormat format;
    };
    const Case cases[] = {
        {"# GHZ S DB R 50", NumberFormat::DB},      {"# MHZ S RI R 50", NumberFormat::RI},
        {"# HZ S MA R 50", NumberFormat::MA},       {"# GHZ", NumberFormat::MA},
        {"# KHZ S MA R 50 DBX", NumberFormat::DB},  {"# HZ S RI DB", NumberFormat::DB},
        {"# HZ S MA R 50 PRICE", NumberFormat::RI},
    };
    for (const Case& c : cases) EXPECT_EQ(numberFormatOf(c.line), c.format) << c.line;
}

TEST(OptionLine, UpperCasingTouchesLettersOnly) {
    // The user's locale is loaded for such a line; the sign \xd7 (a
    // multiplication sign in the Latin code pages, no letter in any) and the
    // digits and punctuation stay as they are.
    LineBuffer line{std::string("# ghz s ri r 50 \xd7 !1,")};
    upperCaseLine(line);
    EXPECT_EQ(line.text(), "# GHZ S RI R 50 \xd7 !1,");
}

// The option line as cleaning and upper-casing left it: a word that is
// exactly Y, Z, H or G names another parameter type, whatever parts it from
// the next (a blank, the "#", a comma cleaned to a dot, a no-break space in
// Latin-1 or UTF-8); S or no parameter word is kept.
TEST(OptionLine, OtherParameterTypesAreRefusedByWholeWord) {
    struct Case {
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        {"# GHZ Z RI R 50", true},   {"# MHZ Y MA R 50", true},  {"# HZ H DB R 50", true},
        {"# KHZ G RI R 50", true},   {"# GHZ\tZ\tRI", true},    {"# GHZ RI R 50 Y", true},
        {"# GHZ S RI R 50", false},  {"# GHZ RI", false},        {"#", false},
        {"#Z RI", true},             {"#Y MA", true},            {"#Z", true},
        {"# GHZ Z.RI R 50", true},   {"# GHZ Z,RI R 50", true},  {"# GHZ\xA0Z\xA0RI", true},
        {"# GHZ\xC2\xA0Z\xC2\xA0RI", true}, {"#\xA0H", true},     {"# GHZ.G", true},
        {"# GHZ ZY RI", false},     {"# GHZ S RI R 50 HZ", false}, {"#ZY RI", false},
        {"# GHZ S RI R 50 GZ", false}, {"# GHZ S DB R 50.0", false}, {"# GHZ\xA0S\xA0RI", false},
        {"# GHZ\xC2\xA0S", false},  {"# GHZ \xC2Z", false},     {"# GHZ \xC3\xA0Z", false}, {"# GHZ \xC3\xA0 Z", true},
    };
    for (const Case& c : cases) EXPECT_EQ(optionLineRefused(c.line), c.refused) << c.line;
}

// Keyword lines of version 2 files: only a port count other than 2 and a
// lower or upper triangle refuse the file.
TEST(KeywordLine, OnlyPortCountsOtherThanTwoAndTrianglesRefuse) {
    struct Case {
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        {"[Number of Ports] 4", true},
        {"[Number of Ports] 1", true},
        {"[number of ports] 3", true},
        {"[NUMBER OF PORTS]   10", true},
        {"[Number of  Ports] 4", true},
        {"[Number of Ports] 2.5", true},
        {"[Number of Ports]", true},
        {"[Matrix Format] Lower", true},
        {"[matrix format] upper", true},
        {"[MATRIX FORMAT]  UPPER", true},
        {"[Number of Ports] 2", false},
        {"[number of ports] 02", false},
        {"[Matrix Format] Full", false},
        {"[Matrix Format] Lowered", false},
        {"[Version] 2.0", false},
        {"[Two-Port Data Order] 21_12", false},
        {"[Number of Frequencies] 4", false},
        {"[Network Data]", false},
        {"[Noise Data]", false},
        {"[End]", false},
        {"[Number of Ports 4", false},
        {"1 [Number of Ports] 4", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(keywordLineRefused(c.line), c.refused) << c.line;
}

}  // namespace
}  // namespace s2p
