#include "convert/result_writer.h"

#include "channels/channels.h"
#include "format/picture_format.h"

namespace s2p {

namespace {

// Both numbers in "##.#########" (the picture starts again for the second).
const ParsedPicture kRectangularPicture(" ##.#########");
// Magnitude (or dB) in "##.#########", angle in "####.#########".
const ParsedPicture kPolarPicture(" ##.######### ####.#########");

}  // namespace

void writeOptionLine(std::string_view line) { writeText(kOutputChannel, line, kLineEndFlag); }

void writeDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format) {
    const double values[] = {gamma.first, gamma.second};
    writePicturedLine(kOutputChannel, frequencyText,
                      format == NumberFormat::RI ? kRectangularPicture : kPolarPicture, values);
}

}  // namespace s2p
