#include "convert/point_reader.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "convert/number_text.h"
#include "convert/refused_inputs.h"
#include "platform/character_locale.h"

namespace s2p {

namespace {

// The next space-separated word of `text` from `position`, moving past it.
std::string_view nextWord(std::string_view text, size_t& position) {
    while (position < text.size() && text[position] == ' ') ++position;
    size_t begin = position;
    while (position < text.size() && text[position] != ' ') ++position;
    return text.substr(begin, position - begin);
}

void takeParameter(LineBuffer& line, Complex& parameter) {
    parameter.first = takeNextNumber(line);
    parameter.second = takeNextNumber(line);
}

// The four parameters after the frequency, in file order.
void takeParameters(LineBuffer& line, TwoPortPoint& point) {
    takeParameter(line, point.s11);
    takeParameter(line, point.s21);
    takeParameter(line, point.s12);
    takeParameter(line, point.s22);
}

// What any line where data may stand gives before its numbers are read: an
// empty line is skipped, a refusing keyword line refuses the file, and
// Point means the line is to be read.
LineVerdict screenDataLine(LineBuffer& line) {
    if (line.empty()) return LineVerdict::Skip;
    if (keywordLineRefused(line.text())) return LineVerdict::Refused;
    return LineVerdict::Point;
}

}  // namespace

OptionSearch findOptionLine(LineSource& lines, LineBuffer& line) {
    while (lines.next(line)) {
        if (!line.bytes.empty() && line.bytes[0] == '#') return OptionSearch::Found;
        normalizeLine(line);
        if (keywordLineRefused(line.text())) return OptionSearch::Refused;
    }
    return OptionSearch::Missing;
}

void normalizeLine(LineBuffer& line) {
    std::string& bytes = line.bytes;
    char* data = bytes.data();
    size_t end = bytes.size();
    // The size check guards an unsigned subtraction, which would wrap to a huge length if start
    // lay past the end.
    const void* comment = end > line.start ? std::memchr(data + line.start, '!', end - line.start) : nullptr;
    if (comment != nullptr) end = static_cast<size_t>(static_cast<const char*>(comment) - data);
    // Branch-free so the compiler can run it over many bytes at once.
    for (size_t i = line.start; i < end; ++i) {
        char c = data[i];
        c = c == '\t' ? ' ' : c;
        // A comma is a decimal mark here, not a separator: "1,5 2" becomes "1.5 2".
        c = c == ',' ? '.' : c;
        data[i] = c;
    }
    while (end > line.start && (data[end - 1] == ' ' || data[end - 1] == '\0')) --end;
    bytes.resize(end);
    while (line.start < end && bytes[line.start] == ' ') ++line.start;
}

void upperCaseLine(LineBuffer& line) {
    // Only lower-case ASCII letters and bytes above 127 can change with the
    // user's locale; a line without them needs no locale loaded.
    bool localeMatters = false;
    for (size_t i = line.start; i < line.bytes.size(); ++i) {
        unsigned char code = static_cast<unsigned char>(line.bytes[i]);
        localeMatters = localeMatters || (code >= 'a' && code <= 'z') || code >= 0x80;
    }
    if (!localeMatters) return;
    platform::useUserCharacterLocale();
    for (size_t i = line.start; i < line.bytes.size(); ++i) {
        // islower and toupper are undefined for negative values other than EOF, which a signed
        // char would give for bytes above 127.
        int code = static_cast<unsigned char>(line.bytes[i]);
        if (std::islower(code)) line.bytes[i] = static_cast<char>(std::toupper(code));
    }
}

NumberFormat numberFormatOf(std::string_view optionLine) {
    if (optionLine.find("DB") != std::string_view::npos) return NumberFormat::DB;
    if (optionLine.find("RI") != std::string_view::npos) return NumberFormat::RI;
    return NumberFormat::MA;
}

OptionLine readOptionLine(std::string_view optionLine) {
    OptionLine option;
    option.format = numberFormatOf(optionLine);
    size_t position = 0;
    // Stepping over the "#" lets "#GHZ" give the word GHZ just as "# GHZ" does.
    if (!optionLine.empty() && optionLine[0] == '#') position = 1;
    // A later word overrides an earlier one: "# MHZ GHZ" ends with 1e9.
    for (std::string_view word = nextWord(optionLine, position); !word.empty();
         word = nextWord(optionLine, position)) {
        if (word == "HZ") option.hertzPerUnit = 1.0;
        else if (word == "KHZ") option.hertzPerUnit = 1e3;
        else if (word == "MHZ") option.hertzPerUnit = 1e6;
        else if (word == "GHZ") option.hertzPerUnit = 1e9;
        else if (word == "R") {
            size_t spaceFree = 0;
            // This takes the word after "R" out of the loop whatever it is: in "R KHZ" the KHZ
            // reads as 0, fails the test below, and sets neither the resistance nor the unit.
            double resistance = textToNumber(nextWord(optionLine, position), spaceFree);
            if (std::isfinite(resistance) && resistance > 0.0) option.referenceResistance = resistance;
        }
    }
    return option;
}

LineVerdict readDataLine(LineBuffer& line, PointReader& reader, TwoPortPoint& point) {
    if (LineVerdict screened = screenDataLine(line); screened != LineVerdict::Point) return screened;
    double value = takeFirstNumber(line, point.frequencyText);
    if (reader.previousKnown) {
        // A NaN frequency compares unordered and is dropped like a repeat.
        bool keptZero = reader.keepsZeroFrequency && value == 0.0;
        if (!(value < reader.previousFrequency || value > reader.previousFrequency) && !keptZero) return LineVerdict::Skip;
        if (value < reader.previousFrequency) return LineVerdict::EndOfData;
    } else {
        if (std::isnan(value)) return LineVerdict::Skip;
        reader.previousKnown = true;
    }
    reader.previousFrequency = value;
    reader.keepsZeroFrequency = false;
    point.frequency = value;
    takeParameters(line, point);
    return LineVerdict::Point;
}

LineVerdict readNextPoint(LineSource& lines, LineBuffer& line, PointReader& reader, TwoPortPoint& point) {
    while (lines.next(line)) {
        normalizeLine(line);
        LineVerdict verdict = readDataLine(line, reader, point);
        if (verdict != LineVerdict::Skip) return verdict;
    }
    return LineVerdict::LinesUsedUp;
}

}  // namespace s2p
