/*
 * Writes and judges maker marks: one function prints this process's place and id, the other
 * compares a mark's place text with this process's own before it weighs the id. Whatever cannot be
 * proved gives false.
 */
#include "platform/maker_mark.h"

#include <cstdio>

#include "platform/file_system.h"

namespace s2p::platform {

namespace {

constexpr size_t kPlaceLength = kMarkPlaceLength;

std::string placeText(const ProcessPlace& place) {
    char text[kPlaceLength + 1];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x", place.host, place.boot, place.pidSpace);
    return text;
}

bool allDigits(const std::string& text, size_t from, size_t to) {
    // At most 19 digits stay below 2^64 (9999999999999999999 < 18446744073709551615), so
    // std::stoull cannot overflow and throw.
    if (from >= to || to - from > 19) return false;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

std::string makerMark() {
    return placeText(processPlace()) + "." + std::to_string(currentProcessId());
}

bool markOfEndedProcess(const std::string& text, size_t from, size_t to) {
    const ProcessPlace& place = processPlace();
    // The 2 is the dot and at least one digit: with `from` 0, `to` must be 28 or more.
    if (!place.known || to > text.size() || to < from + kPlaceLength + 2) return false;
    if (text[from + kPlaceLength] != '.' || !allDigits(text, from + kPlaceLength + 1, to)) return false;
    if (text.compare(from, kPlaceLength, placeText(place)) != 0) return false;
    uint64_t maker = std::stoull(text.substr(from + kPlaceLength + 1, to - from - kPlaceLength - 1));
    return maker != 0 && maker != currentProcessId() && processHasEnded(maker);
}

}  // namespace s2p::platform
