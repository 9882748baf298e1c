/*
 * Lays out the lines of the one-port output and sends them to the output channel. Data lines
 * gather in a caller's buffer with their own CR LF and go out raw, so one write can carry many.
 * The caller passes the size returned by one append to the next.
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

size_t dataLineRoom(size_t textSize) { return textSize + 2 * ParsedPicture::kWidestItem + 2; }

char* layOutDataLine(std::string_view frequencyText, const Complex& gamma, NumberFormat format, char* out) {
    const ParsedPicture& picture = format == NumberFormat::RI ? kRectangularPicture : kPolarPicture;
    out = std::copy(frequencyText.begin(), frequencyText.end(), out);
    // Both calls share the index: the rectangular picture is used up after one number, so the
    // second starts it again, leading space included, while the polar one moves on to its angle
    // field.
    int32_t index = 0;
    out = layOutPictured(picture, index, gamma.first, out);
    out = layOutPictured(picture, index, gamma.second, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

size_t appendDataLine(std::string& bytes, size_t size, std::string_view frequencyText, const Complex& gamma,
                      NumberFormat format) {
    size_t needed = size + dataLineRoom(frequencyText.size());
    // The string's size is room, not text: at 1000 bytes with 1060 needed, it grows to 1500.
    if (bytes.size() < needed) bytes.resize(std::max(needed, bytes.size() + bytes.size() / 2));
    char* end = layOutDataLine(frequencyText, gamma, format, bytes.data() + size);
    return static_cast<size_t>(end - bytes.data());
}

void writeDataLines(const char* bytes, size_t size) {
    if (size > 0) writeRaw(kOutputChannel, bytes, size);
}

}  // namespace s2p
