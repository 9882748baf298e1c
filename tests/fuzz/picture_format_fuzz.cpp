// Picture formatting: arbitrary pictures and values lay out without a
// fault; in the two fields of the output lines a value that fits shows the
// value rounded to nine places, read plainly back from the field text.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "format/picture_format.h"

namespace {

std::string written;

s2p::ChannelResult collect(s2p::Channel&, const void* bytes, size_t count) {
    written.append(static_cast<const char*>(bytes), count);
    return s2p::Ok;
}

std::string layOut(std::string_view picture, double value, uint32_t flags) {
    written.clear();
    s2p::beginPictured(picture);
    s2p::formatPictured(0, value, flags | s2p::kItemLastItem);
    s2p::endPictured(0);
    return written;
}

// " ##.#########" or " ####.#########" and a value at least one unit of the
// last place inside the field: a space, the sign or a blank, the integer
// digits right-aligned, the point, nine places, and the value within half a
// unit of the ninth place (plus what the 16-digit form can add).
void checkSystemField(int intPositions, double value) {
    std::string picture = " " + std::string(static_cast<size_t>(intPositions), '#') + "." + std::string(9, '#');
    double limit = std::pow(10.0, intPositions - (value < 0 ? 1 : 0)) - 1e-9;
    if (!std::isfinite(value) || std::fabs(value) >= limit) return;
    std::string field = layOut(picture, value, 0);
    if (field.size() != picture.size() || field[0] != ' ' || field[static_cast<size_t>(intPositions) + 1] != '.') {
        std::abort();
    }
    // Blanks, then an optional minus, then digits: nothing else.
    size_t at = 1;
    while (at < field.size() && field[at] == ' ') ++at;
    if (at < field.size() && field[at] == '-') ++at;
    for (size_t i = at; i < field.size(); ++i) {
        if (i != static_cast<size_t>(intPositions) + 1 && (field[i] < '0' || field[i] > '9')) std::abort();
    }
    double shown = std::strtod(field.c_str(), nullptr);
    if (std::fabs(shown - value) > 0.5e-9 + std::fabs(value) * 1e-15) std::abort();
    if (std::signbit(shown) && shown != 0 && !std::signbit(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static s2p::DeviceOps ops;
    ops.write = collect;
    s2p::installConsoleDevice(&ops, nullptr);
    return 0;
}

// The first eight bytes are the value's bits, the ninth the flags, the rest
// a picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    uint64_t bits;
    std::memcpy(&bits, data, 8);
    double value = std::bit_cast<double>(bits);
    uint32_t flags = data[8] & s2p::kItemLineEnd;
    std::string_view picture(reinterpret_cast<const char*>(data) + 9, size - 9);
    layOut(picture, value, flags);
    // A sequence: the picture used for two values, as the output lines do.
    written.clear();
    s2p::beginPictured(picture);
    s2p::formatPictured(0, value, 0);
    s2p::formatPictured(0, -value, flags | s2p::kItemLastItem);
    s2p::endPictured(0);
    checkSystemField(2, value);
    checkSystemField(4, value);
    // Values of the usual size, from the same bits.
    double scaled = static_cast<double>(static_cast<int64_t>(bits % 2000000000000000ull) - 1000000000000000ll) * 1e-14;
    checkSystemField(2, scaled);
    checkSystemField(4, scaled * 100);
    return 0;
}
