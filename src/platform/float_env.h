// Floating-point environment of the process.
#pragma once

#include <cstdint>

namespace s2p::platform {

// Sets the x87 unit (where there is one) to a 64-bit significand and
// round-to-nearest, so long double expressions carry 80-bit intermediates.
void setExtendedPrecision();

// The x87 control word, or 0 on a machine without an x87 unit.
uint16_t x87ControlWord();

}  // namespace s2p::platform
