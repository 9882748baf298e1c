#include "format/picture_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/channels.h"
#include "support/picture_sequence.h"

namespace s2p {
namespace {

// deviceState is the string given to installConsoleDevice, so the cast holds only for the channel
// the fixture installs. The source is taken by count, since nothing here promises a terminating
// zero.
ChannelResult appendToString(Channel& channel, const void* source, size_t count) {
    static_cast<std::string*>(channel.deviceState)->append(static_cast<const char*>(source), count);
    return ChannelResult::Ok;
}

// Builds NaNs with a chosen sign and payload, which the tests need because the layout tells
// 0xFFF8000000000000 (#IND) from 0xFFF8000000000001 (#NAN).
double fromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

const double kInfinity = std::numeric_limits<double>::infinity();

// A value in the two fields of the output lines.
struct SystemFieldCase {
    double value;
    // A value that fits fills the field exactly: 2 integer positions, the point and 9 decimals
    // make 12 characters here, 14 in the wide field. A longer text means the field overflowed.
    std::string_view narrow;  // field "##.#########"
    std::string_view wide;    // field "####.#########"
};

struct PictureCase {
    std::string_view picture;
    double value;
    std::string_view expected;
};

// Lays values out on channel 0, whose device collects every byte written.
class PictureFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is handed over by address, so a test can exchange ops_.write later and the
        // channel uses the new function without another install.
        ops_.write = appendToString;
        installConsoleDevice(&ops_, &written_);
        endPictured(0);  // no picture left over from an earlier test
        // Ending a leftover sequence can itself write the picture's opening literal, so the string
        // is emptied only after that call.
        written_.clear();
    }

    // ops_ and written_ die with the fixture, so the channel must let go of their addresses first.
    void TearDown() override { installConsoleDevice(nullptr, nullptr); }

    // Reading empties the string, so each call returns only what was written since the one before.
    // The explicit clear is needed because a moved-from string has an unspecified content.
    std::string take() {
        std::string text = std::move(written_);
        written_.clear();
        return text;
    }

    // One value alone, the last of its sequence, without a line end.
    std::string layOutAlone(std::string_view picture, double value) {
        beginPictured(picture);
        formatPictured(0, value, kItemLastItem);
        endPictured(0);
        return take();
    }

    // Only the final value carries lastFlags; those before it pass 0. With no values nothing is
    // laid out, and endPictured alone decides what is written.
    std::string layOutSequence(std::string_view picture, const std::vector<double>& values,
                               uint32_t lastFlags) {
        beginPictured(picture);
        for (size_t i = 0; i < values.size(); ++i) {
            formatPictured(0, values[i], i + 1 == values.size() ? lastFlags : 0);
        }
        endPictured(0);
        return take();
    }

    // Each value is laid out twice in sequences of its own, so the narrow result cannot influence
    // the wide one. The trace names the value, as the compared texts alone would not.
    void expectSystemFields(const char* edge, std::initializer_list<SystemFieldCase> cases) {
        for (const SystemFieldCase& c : cases) {
            SCOPED_TRACE(testing::Message() << edge << ", value " << c.value);
            EXPECT_EQ(layOutAlone("##.#########", c.value), c.narrow);
            EXPECT_EQ(layOutAlone("####.#########", c.value), c.wide);
        }
    }

    void expectPictures(const char* edge, std::initializer_list<PictureCase> cases) {
        for (const PictureCase& c : cases) {
            SCOPED_TRACE(testing::Message() << edge << ": picture \"" << c.picture
                                            << "\", value " << c.value);
            EXPECT_EQ(layOutAlone(c.picture, c.value), c.expected);
        }
    }

    DeviceOps ops_;
    std::string written_;
};

TEST_F(PictureFormatTest, SystemFieldsRoundAtTheNinthPlace) {
    expectSystemFields("ninth place", {
        {0.5, " 0.500000000", "   0.500000000"},
        {0.0, " 0.000000000", "   0.000000000"},
        {0.25, " 0.250000000", "   0.250000000"},
        {0.0000000005, " 0.000000001", "   0.000000001"},
        {1e-12, " 0.000000000", "   0.000000000"},
        {9.9999999994, " 9.999999999", "   9.999999999"},
        {9.9999999995, "10.000000000", "  10.000000000"},
        {12.3, "12.300000000", "  12.300000000"},
        {99.9999999994, "99.999999999", "  99.999999999"}});
}

// The nearest double lies below 0.1234567895, but its 16-digit form does
// not: the field rounds that form, not the exact double.
TEST_F(PictureFormatTest, SystemFieldsRoundTheSixteenDigitForm) {
    // Nine places drop seven digits of the 16-digit form. 1234567895000000 leaves 123456789 and
    // exactly a half, so it rises to 123456790; 0.7071067815 has the form 7071067814999999, which
    // falls just short of the half and stays at 707106781.
    expectSystemFields("double rounding", {
        {0.1234567895, " 0.123456790", "   0.123456790"},
        {0.9999999995, " 1.000000000", "   1.000000000"},
        {0.7071067815, " 0.707106781", "   0.707106781"}});
}

// The minus takes one of the positions before the point: -0.5 fills both narrow ones with "-0". It
// follows the sign bit, so -0.0 and -1e-12 keep it although every digit shown is zero. -180 needs
// four positions, which overflows the narrow field and exactly fills the wide one.
TEST_F(PictureFormatTest, SystemFieldsGiveTheMinusSignAnIntegerPosition) {
    expectSystemFields("minus sign", {
        {-0.5, "-0.500000000", "  -0.500000000"},
        {-0.0, "-0.000000000", "  -0.000000000"},
        {-1e-12, "-0.000000000", "  -0.000000000"},
        {-9.9999999994, "-9.999999999", "  -9.999999999"},
        {-180.0, "%-180.000000000", "-180.000000000"}});
}

// The limit counts the minus and applies after rounding, so -9.9999999995 needs three positions
// for -10. The narrow field can grow from 2 to 5: -1234 and 12345 still fit, while -12345 and
// 100000 need 6 and go to exponent layout. The wide field can grow from 4 to 7, enough for
// -100000.
TEST_F(PictureFormatTest, SystemFieldsWidenByUpToThreePositionsBehindTheMarker) {
    expectSystemFields("overflow marker", {
        {-9.9999999995, "%-10.000000000", " -10.000000000"},
        {-12.3, "%-12.300000000", " -12.300000000"},
        {99.9999999995, "%100.000000000", " 100.000000000"},
        {180.0, "%180.000000000", " 180.000000000"},
        {1234.5, "%1234.500000000", "1234.500000000"},
        {-1234.5, "%-1234.500000000", "%-1234.500000000"},
        {12345.6, "%12345.600000000", "%12345.600000000"},
        {-12345.6, "%-1.234560000E+4", "%-12345.600000000"},
        {100000.0, "% 1.000000000E+5", "%100000.000000000"},
        {-100000.0, "%-1.000000000E+5", "%-100000.000000000"}});
}

// One integer position stays reserved for the sign and the others hold digits: the narrow field
// shows 1E+9 and the wide one 100E+7, the exponent lowered by two. The fallback has room for one
// exponent digit; a longer exponent gets a marker of its own, as in E+%15.
TEST_F(PictureFormatTest, SystemFieldsFallBackToExponentLayout) {
    expectSystemFields("exponent fallback", {
        {1e9, "% 1.000000000E+9", "% 100.000000000E+7"},
        {-1e9, "%-1.000000000E+9", "%-100.000000000E+7"},
        {1e15, "% 1.000000000E+%15", "% 100.000000000E+%13"},
        {1e300, "% 1.000000000E+%300", "% 100.000000000E+%298"}});
}

// The text after the point is padded with zeros to the nine decimals, #INF00000, so the columns
// keep their width. Only the NaN with the sign bit and no further payload bit reads #IND; with one
// more bit set it reads #NAN and keeps its minus.
TEST_F(PictureFormatTest, SystemFieldsShowSpecialValuesByBitPattern) {
    expectSystemFields("special values", {
        {kInfinity, " 1.#INF00000", "   1.#INF00000"},
        {-kInfinity, "-1.#INF00000", "  -1.#INF00000"},
        {fromBits(0x7FF8000000000000), " 1.#NAN00000", "   1.#NAN00000"},
        {fromBits(0xFFF8000000000000), "-1.#IND00000", "  -1.#IND00000"},
        {fromBits(0xFFF8000000000001), "-1.#NAN00000", "  -1.#NAN00000"}});
}

struct SequenceCase {
    const char* edge;
    std::string_view picture;
    std::vector<double> values;
    // Given to the final value only; it decides whether the sequence closes with a line end.
    uint32_t lastFlags;
    std::string_view expected;
};

// The literal behind a field is written together with that field's value, which is why " and "
// follows a lone 1. When the fields run out the picture starts again from its beginning. A picture
// without a field writes its literal before each value and then lays the value out as if the field
// were empty: abc%5abc%6.
TEST_F(PictureFormatTest, SequencesReuseThePictureAndEndTheLine) {
    const uint32_t line = kItemLastItem | kItemLineEnd;
    const SequenceCase cases[] = {
        {"one field used twice", " ##.#########", {0.5, -0.25}, line,
         "  0.500000000 -0.250000000\r\n"},
        {"two fields", " ##.######### ####.#########", {0.5, -90}, line,
         "  0.500000000  -90.000000000\r\n"},
        {"overflow in the first field", " ##.######### ####.#########", {-20, 45}, line,
         " %-20.000000000   45.000000000\r\n"},
        {"not-a-number twice", " ##.#########",
         {fromBits(0x7FF8000000000000), fromBits(0x7FF8000000000000)}, line,
         "  1.#NAN00000  1.#NAN00000\r\n"},
        {"literal behind the last field", "##.## and ##.##", {1}, line, " 1.00 and \r\n"},
        {"third value starts the picture again", "##.## and ##.##", {1, 2, 3}, kItemLastItem,
         " 1.00 and  2.00 3.00 and "},
        {"empty picture", "", {5, 6}, kItemLastItem, "%5%6"},
        {"picture without a field", "abc", {5, 6}, kItemLastItem, "abc%5abc%6"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(layOutSequence(c.picture, c.values, c.lastFlags), c.expected);
    }
}

// Values laid out one after another from item 0, with a line end behind
// them, are the bytes of the sequence written piece by piece, for pictures
// whose reading has corners (a literal run longer than one buffer, a text
// field values cannot pass, no field).
TEST_F(PictureFormatTest, LaidOutValuesAreTheSequenceWrittenPieceByPiece) {
    const std::string longRun = std::string(3000, 'x') + "##" + std::string(2100, 'y');
    struct LineCase {
        std::string_view picture;
        std::vector<double> values;
    };
    const LineCase cases[] = {
        {" ##.#########", {0.5, -0.25}},
        {" ##.######### ####.#########", {-20, 45}},
        {" ##.######### ####.#########", {1e300, fromBits(0xFFF8000000000000)}},
        {"##.## and ##.##", {1, 2, 3}},
        {"", {5, 6}},
        {"abc", {5, 6}},
        {"a!b", {5, 6}},
        {"x_#y ## &", {5, 0.125, 7}},
        {"##.##^^^^ $$##.## **##.##", {12345.678, -5, 0.5}},
        {longRun, {1, 2}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "picture \"" << c.picture.substr(0, 40) << "\"");
        writeText(0, "1.5E9", 0);
        beginPictured(c.picture);
        for (size_t i = 0; i < c.values.size(); ++i) {
            formatPictured(0, c.values[i], i + 1 == c.values.size() ? kItemLastItem | kItemLineEnd : 0);
        }
        endPictured(0);
        std::string pieceByPiece = take();

        const ParsedPicture parsed(c.picture);
        for (int line = 0; line < 2; ++line) {  // a parsed picture serves any number of lines
            std::string laidOut = "1.5E9";
            int32_t index = 0;
            for (double value : c.values) {
                size_t room = parsed.item(index == ParsedPicture::Item::kUsedUp ? 0 : index).room;
                size_t size = laidOut.size();
                laidOut.resize(size + room);
                char* end = layOutPictured(parsed, index, value, laidOut.data() + size);
                laidOut.resize(static_cast<size_t>(end - laidOut.data()));
            }
            laidOut += "\r\n";
            EXPECT_EQ(laidOut, pieceByPiece);
        }
        // Laying out leaves no picture behind, as the sequence's end does.
        formatPictured(0, 5, 0);
        EXPECT_EQ(take(), "%5");
    }
}

TEST_F(PictureFormatTest, ParsedPictureServesSequencesAsItsText) {
    const ParsedPicture parsed(" ##.## and ##.##");
    beginPictured(parsed);
    formatPictured(0, 1, 0);
    formatPictured(0, 2, 0);
    formatPictured(0, 3, kItemLastItem);
    endPictured(0);
    EXPECT_EQ(take(), "  1.00 and  2.00  3.00 and ");
    // A second sequence from the same object starts at the first item again, although the first
    // sequence stopped in the middle. No value is laid out, so the end writes just the opening
    // space.
    beginPictured(parsed);
    endPictured(0);
    EXPECT_EQ(take(), " ");
}

// 2.5 giving 3 rules out rounding to even. 0.49999999999999994 still lies below the half in its
// 16-digit form and gives 0, while 0.35, stored slightly below 0.35, has a form that reaches the
// half and gives 0.4. -0.5 becomes -1, whose minus has no position in a single # and brings the
// marker.
TEST_F(PictureFormatTest, HalvesRoundAwayFromZero) {
    expectPictures("halves", {
        {"#", 0.5, "1"},
        {"#", 1.5, "2"},
        {"#", 2.5, "3"},
        {"#", -0.5, "%-1"},
        {"#", 0.49999999999999994, "0"},
        {"#.#", 0.25, "0.3"},
        {"#.#", 0.35, "0.4"}});
}

// The zero before the point is the first thing to give way. In #.# the minus of -0.05 takes the
// only position and the zero is dropped without a marker; .## has no position at all, so there the
// minus itself overflows.
TEST_F(PictureFormatTest, PointFieldsWriteZeroOnlyWhenAPositionIsFree) {
    expectPictures("leading zero", {
        {"#.#", -0.05, "-.1"},
        {".##", 0.5, ".50"},
        {".##", -0.5, "%-.50"}});
}

// Both 14999.5 and 15000 need five positions, more than a # can grow to, so both go to exponent
// layout: 1.49995 rounds down to 1, but 1.5 rounds up to 2. A single caret does not ask for an
// exponent and is copied as a literal.
TEST_F(PictureFormatTest, ExponentFallbackRoundsTheDecimalFormNotTheFieldValue) {
    // 14999.5 rounds to 15000 for the field #, but its exponent layout
    // starts again from 14999.5.
    expectPictures("fallback", {
        {"#", 14999.5, "%1E+4"},
        {"#", 15000, "%2E+4"},
        {"##^", 123456, "% 1E+5^"}});
}

// The comma of the picture counts as a position, so there are five before the point, just enough
// for 1,234. 1,234,567 would take nine, one more than three extra positions allow, and the
// exponent layout that replaces it has no separators: one position for the sign and four digits.
TEST_F(PictureFormatTest, ThousandsSeparatorsTakePositions) {
    expectPictures("thousands", {
        {"#,###.##", 1234.5, "1,234.50"},
        {"#,###.##", 123.4, "  123.40"},
        {"#,###.##", -1234.5, "%-1,234.50"},
        {"#,###.##", 1234567.8, "% 1234.57E+3"}});
}

// The dollar sign takes one position directly before the first digit, behind any minus. 12345 with
// its dollar needs six of the four positions and is widened behind the marker. Asterisks replace
// the leading spaces, also in front of a minus or a dollar.
TEST_F(PictureFormatTest, CurrencyAndAsteriskFill) {
    expectPictures("currency and fill", {
        {"$$##.##", 5, "  $5.00"},
        {"$$##.##", -5, " -$5.00"},
        {"$$##.##", 123, "$123.00"},
        {"$$##.##", 12345, "%$12345.00"},
        {"**##.##", 5, "***5.00"},
        {"**##.##", -5, "**-5.00"},
        {"**##.##", 0.5, "***0.50"},
        {"**$##.##", 5, "***$5.00"}});
}

// A leading plus adds a position and its sign moves right up to the first digit. A trailing sign
// keeps the minus out of the number's own positions; a trailing minus leaves a space for values
// that are not negative, so the width stays the same.
TEST_F(PictureFormatTest, SignCharactersOfThePicture) {
    expectPictures("sign characters", {
        {"+##.##", 5, " +5.00"},
        {"+##.##", -5, " -5.00"},
        {"+##.##", 0, " +0.00"},
        {"##.##+", 5, " 5.00+"},
        {"##.##+", -5, " 5.00-"},
        {"##.##-", 5, " 5.00 "},
        {"##.##-", -5, " 5.00-"}});
}

// Four carets hold the E, its sign and two digits, three carets one digit, five carets three.
// 1e100 has one exponent digit too many for four carets and gets the marker inside the exponent.
// With a single integer position no digit of the value stands before the point: 12345.678 becomes
// 0.12E+5.
TEST_F(PictureFormatTest, CaretsAskForExponentLayout) {
    expectPictures("carets", {
        {"##.##^^^^", 12345.678, " 1.23E+04"},
        {"##.##^^^^", -0.00012345, "-1.23E-04"},
        {"##.##^^^^", 0, " 0.00E+00"},
        {"##.##^^^^", 1e100, " 1.00E+%100"},
        {"#.##^^^", 12345.678, "0.12E+5"},
        {"##.##^^^^^", 1e-5, " 1.00E-005"},
        {"##.##^", 5, " 5.00^"}});
}

// A special value goes through the layout as 1.1234, whose four decimals are the places #INF
// needs. With fewer, the marker leads and a dollar sign and zeros fill the decimals that exist, so
// three places give %1.$00.
TEST_F(PictureFormatTest, SpecialValuesInNarrowFieldsGetTheMarker) {
    expectPictures("too few places for the text", {
        {"#", kInfinity, "%1"},
        {"#.#", kInfinity, "%1.$"},
        {"#.##", kInfinity, "%1.$0"},
        {"#.###", kInfinity, "%1.$00"},
        {"#.####", kInfinity, "1.#INF"}});
}

// The underscore itself is not written, and the # behind it opens no field, so the value goes to
// the ## at the end.
TEST_F(PictureFormatTest, UnderscoreMakesTheNextCharacterLiteral) {
    expectPictures("escape", {{"x_#y ##", 5, "x#y  5"}});
}

// At most 16 digits are shown and trailing zeros are dropped, so 0.1 + 0.2 reads 0.3. 0.001 is
// still written plainly while 0.0001 moves to exponent form, as 1e16 does at the other end. The
// point remains in 1.E+16 even with no decimals behind it.
TEST_F(PictureFormatTest, FreeFormFields) {
    expectPictures("free form", {
        {"&", 0.5, "0.5"},
        {"&", 1e16, "1.E+16"},
        {"&", 0.0001, "1.E-4"},
        {"&", 0.001, "0.001"},
        {"&", 100, "100"},
        {"&", 0.1 + 0.2, "0.3"},
        {"&", 12345678901234567890.0, "1.234567890123457E+19"},
        {"&", 0, "0"},
        {"&", -0.0, "-0"},
        {"&", -kInfinity, "-1.#INF"},
        {"&", fromBits(0xFFF8000000000000), "-1.#IND"},
        {"&", fromBits(0x7FF0000000000001), "1.#NAN"}});
}

TEST_F(PictureFormatTest, WideFieldsAreCutTo2036Positions) {
    std::string integerField(2040, '#');
    // The four characters beyond the limit vanish: they become neither a second field nor literal
    // text.
    EXPECT_EQ(layOutAlone(integerField, 5), std::string(2035, ' ') + "5");

    // One integer position leaves 2034 decimals.
    std::string pointField = "#." + std::string(2040, '#');
    // The point counts towards the limit as well: 1 + 1 + 2034 = 2036 characters, here "0.5" and
    // 2033 zeros.
    EXPECT_EQ(layOutAlone(pointField, 0.5), "0.5" + std::string(2033, '0'));
}

// The empty field has no positions, so 5 needs one extra and 123456 would need six, which turns it
// into an exponent. Zero needs no digit at all and writes nothing, not even the marker.
TEST_F(PictureFormatTest, ValuesWithoutAFieldGetTheEmptyField) {
    formatPictured(0, 5, 0);
    EXPECT_EQ(take(), "%5");
    formatPictured(0, 123456, 0);
    EXPECT_EQ(take(), "%1E+5");
    formatPictured(0, 0, 0);
    EXPECT_EQ(take(), "");

    // "!" starts a text field, which numbers do not fill.
    EXPECT_EQ(layOutAlone("a!b", 5), "a%5");
}

TEST_F(PictureFormatTest, SequenceKeepsItsOwnCopyOfThePicture) {
    std::string picture = "## rest ##";
    beginPictured(picture);
    // The new text has the same length and overwrites the characters in place, so a sequence that
    // merely pointed at the caller's string would show x's below.
    picture.assign("xxxxxxxxxx");
    formatPictured(0, 1, 0);
    EXPECT_EQ(take(), " 1 rest ");

    // A new sequence drops the rest of the old picture unwritten.
    beginPictured("#");
    formatPictured(0, 2, kItemLastItem);
    endPictured(0);
    EXPECT_EQ(take(), "2");
}

// In the second sequence " def " already went out with the 7, so ending has nothing to add. In the
// first no value came, and the end must write the abc that would otherwise have gone out before
// it.
TEST_F(PictureFormatTest, EndWritesTheLiteralOnlyWhenNoValueWasLaidOut) {
    beginPictured("abc##");
    endPictured(0);
    EXPECT_EQ(take(), "abc");

    beginPictured("abc## def ##");
    formatPictured(0, 7, 0);
    endPictured(0);
    EXPECT_EQ(take(), "abc 7 def ");
}

// Doubles of every kind: random bit patterns (all exponents, subnormals,
// specials), values of the output fields' range, and values whose decimal
// form ends in a 5 at the tenth place, where the rounding to nine places
// decides.
std::vector<double> plainFieldSamples() {
    // A fixed seed makes a failing sample come back on the next run of the same build.
    std::mt19937_64 random(20261223);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values = {0.0, -0.0, 9.9999999995, -9.9999999995, 99.9999999995,
                                  -99.9999999995, 0.0000000005, -0.0000000005, 1e-300, 5e-324,
                                  kInfinity, -kInfinity, std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        values.push_back(fromBits(random()));
        values.push_back(unit(random));
        values.push_back(unit(random) * 200.0);
        // The power of ten runs from -12 to 11, so the samples lie on both sides of what the
        // fields can hold.
        values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 24) - 12));
        double tie = std::round(unit(random) * 1e10) / 1e10 + 5e-11;
        values.push_back(tie * static_cast<double>(1 + random() % 100));
    }
    return values;
}

// The plain fields (positions and a point, at most nine of each) have a
// short layout of their own; a field with more positions takes the full
// layout, which writes the same text behind as many more leading spaces
// whenever the value fits the narrower field.
TEST_F(PictureFormatTest, PlainFieldsAgreeWithTheFullLayout) {
    struct Field {
        std::string_view plain;
        std::string_view wider;  // nine positions more: beyond the short layout
    };
    const Field fields[] = {{"##.#########", "###########.#########"},
                            {"####.#########", "#############.#########"},
                            {"#.###", "##########.###"},
                            {"#########.#########", "##################.#########"},
                            {"###.", "############."}};
    std::vector<double> values = plainFieldSamples();
    for (const Field& field : fields) {
        const ParsedPicture plain(field.plain);
        const ParsedPicture wider(field.wider);
        // Without these two checks both pictures might take the same layout, and the comparison
        // below would prove nothing.
        ASSERT_TRUE(plain.item(0).plainFixed) << field.plain;
        ASSERT_FALSE(wider.item(0).plainFixed) << field.wider;
        // Counts the samples that pass the two skips below, so that the test fails if nearly
        // everything is skipped. Of the 13 fixed and 100,000 random samples more than 20,002 must
        // be compared for each field.
        size_t compared = 0;
        for (double value : values) {
            char narrowText[ParsedPicture::kWidestItem];
            char widerText[ParsedPicture::kWidestItem];
            // Set back to 0 before the second call, so that both pictures are laid out from their
            // first item. The call returns the end of the text, and the length comes from that
            // pointer, not from a terminator.
            int32_t index = 0;
            std::string_view narrow(narrowText, static_cast<size_t>(
                layOutPictured(plain, index, value, narrowText) - narrowText));
            index = 0;
            std::string_view wide(widerText, static_cast<size_t>(
                layOutPictured(wider, index, value, widerText) - widerText));
            // Overflow and the special values are the full layout's own; a
            // zero before the point needs a position the minus may take.
            if (narrow.find_first_of("%#") != std::string_view::npos) continue;
            const size_t point = narrow.find('.');
            // For -0.5 the field #.### gives -.500 while the wider one gives -0.500. The two
            // differ by more than leading spaces, so such values are left out.
            if (point == 0 || narrow[point - 1] < '0' || narrow[point - 1] > '9') continue;
            ++compared;
            ASSERT_EQ(wide, std::string(9, ' ') + std::string(narrow))
                << field.plain << ", value bits " << std::hex << std::bit_cast<uint64_t>(value);
            // Ties the direct call to the usual way through a sequence and the channel.
            ASSERT_EQ(narrow, layOutAlone(field.plain, value));
        }
        // A good share of the samples fit the narrow field.
        EXPECT_GT(compared, values.size() / 5) << field.plain;
    }
}

// What the short layout leaves to the full one, in a plain field.
TEST_F(PictureFormatTest, PlainFieldsHandValuesThatDoNotFitToTheFullLayout) {
    expectPictures("beyond the short layout", {
        {"##.#########", 123.0, "%123.000000000"},     // three integer digits in two positions
        {"##.#########", -10.0, "%-10.000000000"},     // the minus takes a position
        {"##.#########", -9.5, "-9.500000000"},        // it fits just so
        {"#.##########", 0.5, "0.5000000000"},         // ten places
        {"##########.#", 0.5, "         0.5"},         // ten positions
    });
}

struct FormCase {
    double value;
    // The value is digits times ten to the exponent, with 16 digits for these nonzero values. A
    // leading zero behind the point shows only in the exponent: 0.0631657847 is 6316578470000000
    // with -17, where 0.1234567895 has -16.
    uint64_t digits;
    int32_t exponent;
};

// Beyond the first two, the forms were worked out apart from this code with
// exact big-integer arithmetic of the same steps. The next five are each
// near a tie at the 16th digit, so that a halving rounded the wrong way
// anywhere in the loop changes one of them; 66.417388553 and
// 8.946871491536665e123 (a doubling case) differ from a correctly rounded
// conversion, which gives ...55299999 and ...536665.
TEST(PictureFormatDecimalFormTest, HoldsSixteenDigitsFromTheDoublingHalvingLoop) {
    const FormCase cases[] = {
        {0.1234567895, 1234567895000000, -16},
        {0.7071067815, 7071067814999999, -16},
        {0.9482608985, 9482608985000000, -16},
        {0.6000510866, 6000510865999999, -16},
        {0.0631657847, 6316578470000000, -17},
        {0.7733028348, 7733028347999999, -16},
        {0.8503948597, 8503948597000000, -16},
        {66.417388553, 6641738855300000, -14},
        {8.946871491536665e123, 8946871491536666, 108},
        {5e-324, 4940656458412465, -339},
        {1e-300, 1000000000000000, -315},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.value);
        DecimalForm form = decimalFormOf(c.value);
        EXPECT_EQ(form.digits, c.digits);
        EXPECT_EQ(form.exponent, c.exponent);
        EXPECT_FALSE(form.negative);
        EXPECT_EQ(form.special, SpecialKind::None);
    }
}

TEST(PictureFormatDecimalFormTest, SignBitAndSpecialKinds) {
    // -0.0 compares equal to 0.0, so the sign has to come from the sign bit. Zero has no digits to
    // scale, and its exponent is 0.
    DecimalForm negativeZero = decimalFormOf(-0.0);
    EXPECT_EQ(negativeZero.digits, 0u);
    EXPECT_EQ(negativeZero.exponent, 0);
    EXPECT_TRUE(negativeZero.negative);

    struct SpecialCase {
        uint64_t bits;
        SpecialKind kind;
        bool negative;
    };
    const SpecialCase cases[] = {
        {0x7FF0000000000000, SpecialKind::Inf, false},
        {0xFFF0000000000000, SpecialKind::Inf, true},
        {0xFFF8000000000000, SpecialKind::Ind, true},
        {0x7FF8000000000000, SpecialKind::Nan, false},
        {0xFFF8000000000001, SpecialKind::Nan, true},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits);
        DecimalForm form = decimalFormOf(fromBits(c.bits));
        EXPECT_EQ(form.special, c.kind);
        EXPECT_EQ(form.negative, c.negative);
        // Laid out as the number 1.1234.
        EXPECT_EQ(form.digits, 11234u);
        EXPECT_EQ(form.exponent, -4);
    }
}

// k is the number of digits dropped from the end of m. 9999999999999999 without its last digit
// rounds up to 10^15, which again has 16 digits. 10^20 does not fit into 64 bits, so k = 20 cannot
// rest on dividing by that power; the answer is 0 because even the largest m is below half of it.
TEST(PictureFormatRoundDecimalTest, DropsDigitsRoundingHalvesUp) {
    struct RoundCase {
        const char* edge;
        uint64_t m;
        int k;
        uint64_t expected;
    };
    const RoundCase cases[] = {
        {"half goes up", 35, 1, 4},
        {"below half goes down", 34, 1, 3},
        {"carry adds a digit", 9999999999999999, 1, 1000000000000000},
        {"nothing to drop", 123, 0, 123},
        {"negative count keeps the value", 123, -2, 123},
        {"half of 10^19", 5000000000000000000u, 19, 1},
        {"just below half of 10^19", 4999999999999999999u, 19, 0},
        {"more digits than any value has", std::numeric_limits<uint64_t>::max(), 20, 0},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(roundDecimal(c.m, c.k), c.expected);
    }
}

}  // namespace
}  // namespace s2p
