// The reading rules of a two-port Touchstone file, shared by every program
// that reads one: the option line and what it declares, line clean-up, and
// the data points in file order (repeats dropped, a falling frequency ends
// the data).
#pragma once

#include <string_view>

#include "convert/line_fields.h"
#include "convert/network_math.h"

namespace s2p {

inline constexpr int32_t kInputChannel = 1;

// The declarations of a cleaned, upper-cased option line.
struct OptionLine {
    NumberFormat format = NumberFormat::MA;
    double hertzPerUnit = 1e9;          // GHz unless HZ, KHZ or MHZ is given
    double referenceResistance = 50.0;  // the number after "R"
};

enum class OptionSearch { Found, Missing, Refused };

// Reads lines of channel 1 up to the first one whose very first byte is
// "#" and leaves it in `line`: Found. Missing at the end of the input
// without one; Refused when a keyword line before it announces data these
// rules would misread (keywordLineRefused).
OptionSearch findOptionLine(LineBuffer& line);

// Cleans a line in place: tabs become spaces, commas points, a "!" ends the
// line; leading spaces and trailing spaces and NULs go.
void normalizeLine(LineBuffer& line);

// Upper-cases the letters that the character locale marks as lower case.
void upperCaseLine(LineBuffer& line);

// DB when the line contains "DB", else RI when it contains "RI", else MA.
NumberFormat numberFormatOf(std::string_view optionLine);

// The number format (numberFormatOf) and the words of the line: the
// frequency unit and "R" with its number. Whether the parameters are
// S-parameters at all is optionLineRefused's (refused_inputs.h). A word
// that is not given keeps its Touchstone default; an "R" without a
// positive finite number after it keeps 50.
OptionLine readOptionLine(std::string_view optionLine);

// One accepted data point: the frequency as spelled and as read (in the
// file's unit), and the four parameters in file order and file format.
struct TwoPortPoint {
    std::string_view frequencyText;  // points into the line's bytes
    double frequency = 0.0;
    Complex s11, s21, s12, s22;
};

// The state of the data lines of one file.
struct PointReader {
    NumberFormat format = NumberFormat::MA;
    double previousFrequency = 0.0;
    // A first point at 0 Hz is kept (s2pz: the DC resistance) instead of
    // dropped as a repeat of the 0 before the data; cleared by the first
    // point taken.
    bool keepsZeroFrequency = false;
};

enum class LineVerdict { Skip, Point, EndOfData, Refused };

// Takes one cleaned data line. Point with `point` filled; Skip for an empty
// line, a repeated or not-a-number frequency (a first 0 Hz is a repeat
// unless the reader keeps it); EndOfData when the frequency
// falls (a noise block starts); Refused for a keyword line that announces
// data these rules would misread (keywordLineRefused). Missing numbers
// read 0.
LineVerdict readDataLine(LineBuffer& line, PointReader& reader, TwoPortPoint& point);

// readDataLine for a line whose previous frequency is not known yet (the
// first data line of a piece of the file read apart from the lines before
// it): Point for every frequency that is not a NaN, with `point` filled and
// the reader's previous frequency left as it was; Skip and Refused as
// there. Whether the point stands, repeats or ends the data is the caller's
// to decide once the previous frequency is known.
LineVerdict readOpeningDataLine(LineBuffer& line, TwoPortPoint& point);

// Reads, cleans and takes lines of channel 1 until a point is accepted
// (Point), the data ends (EndOfData: end of input or a falling frequency)
// or a keyword line refuses the file (Refused).
LineVerdict readNextPoint(LineBuffer& line, PointReader& reader, TwoPortPoint& point);

}  // namespace s2p
