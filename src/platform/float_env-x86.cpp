#include "platform/float_env.h"

namespace s2p::platform {

uint16_t x87ControlWord() {
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void setExtendedPrecision() {
    // Precision control (bits 8-9) = 11: 64-bit significand.
    // Rounding control (bits 10-11) = 00: round to nearest.
    uint16_t word = x87ControlWord();
    word = static_cast<uint16_t>((word & ~0x0F00u) | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(word));
}

}  // namespace s2p::platform
