#include "convert/result_writer.h"

#include <cstring>

#include "channels/channels.h"
#include "format/picture_format.h"

namespace s2p {

namespace {

// Both numbers in "##.#########" (the picture starts again for the second).
constexpr std::string_view kRectangularPicture = " ##.#########";
// Magnitude (or dB) in "##.#########", angle in "####.#########".
constexpr std::string_view kPolarPicture = " ##.######### ####.#########";

// The pictures' fields as digit positions and places.
constexpr int32_t kNarrowPositions = 2;
constexpr int32_t kWidePositions = 4;
constexpr int32_t kPlaces = 9;
// Frequency texts up to this length take the one-write path.
constexpr size_t kShortFrequency = 64;

// The line as the pictures lay it out, assembled and written at once when
// both values take the common plain layout. The bytes are those of the
// piece-by-piece writes below; the picture state is left as they leave it.
bool writePlainDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format) {
    if (frequencyText.size() > kShortFrequency) return false;
    char line[kShortFrequency + 2 * (kWidePositions + kPlaces + 2) + 2];
    char* p = line;
    // An empty view may have no data pointer, which memcpy must not get.
    if (!frequencyText.empty()) std::memcpy(p, frequencyText.data(), frequencyText.size());
    p += frequencyText.size();
    *p++ = ' ';
    size_t length;
    if (!plainFixedFieldText(gamma.first, kNarrowPositions, kPlaces, p, length)) return false;
    p += length;
    *p++ = ' ';
    int32_t secondPositions = format == RI ? kNarrowPositions : kWidePositions;
    if (!plainFixedFieldText(gamma.second, secondPositions, kPlaces, p, length)) return false;
    p += length;
    *p++ = '\r';
    *p++ = '\n';
    writeText(kOutputChannel, std::string_view(line, static_cast<size_t>(p - line)), 0);
    return true;
}

}  // namespace

void writeOptionLine(std::string_view line) { writeText(kOutputChannel, line, kLineEndFlag); }

void writeDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format) {
    if (writePlainDataLine(frequencyText, gamma, format)) return;
    writeText(kOutputChannel, frequencyText, 0);
    beginPictured(format == RI ? kRectangularPicture : kPolarPicture);
    formatPictured(kOutputChannel, gamma.first, 0);
    formatPictured(kOutputChannel, gamma.second, kItemLastItem | kItemLineEnd);
    endPictured(kOutputChannel);
}

}  // namespace s2p
