// The reading rules of a two-port Touchstone file, shared by every program
// that reads one: the option line and what it declares, line clean-up, and
// the data points in file order (repeats dropped, a falling frequency ends
// the data).
#pragma once

#include <string_view>

#include "convert/line_fields.h"
#include "convert/line_source.h"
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

// Reads lines of `lines` up to the first one whose very first byte is "#"
// and leaves it in `line`, as read: Found. Missing when the lines run out
// without one; Refused when a keyword line before it announces data these
// rules would misread (keywordLineRefused).
OptionSearch findOptionLine(LineSource& lines, LineBuffer& line);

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

// The state of the data lines of one file, or of one piece of it. Whoever
// starts a reader sets how it starts; an option of the reading rules for
// one program would be a member here, set there.
struct PointReader {
    NumberFormat format = NumberFormat::MA;
    // The last frequency accepted; 0 at the start of a file, so a first
    // point at 0 Hz repeats it and is dropped.
    double previousFrequency = 0.0;
    // False for a piece of the file read apart from the lines before it:
    // its first frequency that is not a NaN is accepted whatever it is, and
    // whether that point stands, repeats or ends the data is the caller's to
    // decide once the frequency before the piece is known.
    bool previousKnown = true;
    // A first point at 0 Hz is kept (s2pz: the DC resistance) instead of
    // dropped as a repeat of the 0 before the data; cleared by the first
    // point taken.
    bool keepsZeroFrequency = false;
};

// LinesUsedUp: the lines ran out (only readNextPoint gives it).
enum class LineVerdict { Skip, Point, EndOfData, Refused, LinesUsedUp };

// Takes one cleaned data line. Point with `point` filled; Skip for an empty
// line, a repeated or not-a-number frequency (a first 0 Hz is a repeat
// unless the reader keeps it); EndOfData when the frequency
// falls (a noise block starts); Refused for a keyword line that announces
// data these rules would misread (keywordLineRefused). Missing numbers
// read 0.
LineVerdict readDataLine(LineBuffer& line, PointReader& reader, TwoPortPoint& point);

// Reads, cleans and takes lines of `lines` until a point is accepted
// (Point), a frequency falls (EndOfData), a keyword line refuses the file
// (Refused) or the lines run out (LinesUsedUp). The loop of every reader of
// data lines: the line-by-line conversion, each chunk of a big one, s2pz.
LineVerdict readNextPoint(LineSource& lines, LineBuffer& line, PointReader& reader, TwoPortPoint& point);

}  // namespace s2p
