/*
 * Formats one-port result lines, either straight to the output channel or into memory the caller
 * provides. Both routes choose the picture by the same rule, RI rectangular and MA or DB polar,
 * and must keep producing the same bytes.
 */
#include "convert/result_writer.h"

#include <algorithm>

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

// Room for the text, two numbers at their widest and the two bytes of the line end.
size_t dataLineRoom(size_t textSize) { return textSize + 2 * ParsedPicture::kWidestItem + 2; }

char* layOutDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format, char* out) {
    const ParsedPicture& picture = format == NumberFormat::RI ? kRectangularPicture : kPolarPicture;
    out = std::copy(frequencyText.begin(), frequencyText.end(), out);
    // Shared by both calls below, so that the second number continues in the picture after the
    // first and a polar angle gets the wider field.
    int32_t index = 0;
    out = layOutPictured(picture, index, gamma.first, out);
    out = layOutPictured(picture, index, gamma.second, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

}  // namespace s2p
