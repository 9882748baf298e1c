#include "convert/result_writer.h"

#include "channels/channels.h"
#include "format/picture_format.h"

namespace s2p {

namespace {

// Both numbers in "##.#########" (the picture starts again for the second).
constexpr std::string_view kRectangularPicture = " ##.#########";
// Magnitude (or dB) in "##.#########", angle in "####.#########".
constexpr std::string_view kPolarPicture = " ##.######### ####.#########";

}  // namespace

void writeOptionLine(std::string_view line) { writeText(kOutputChannel, line, kLineEndFlag); }

void writeDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format) {
    writeText(kOutputChannel, frequencyText, 0);
    beginPictured(format == RI ? kRectangularPicture : kPolarPicture);
    formatPictured(kOutputChannel, gamma.first, 0);
    formatPictured(kOutputChannel, gamma.second, kItemLastItem | kItemLineEnd);
    endPictured(kOutputChannel);
}

}  // namespace s2p
