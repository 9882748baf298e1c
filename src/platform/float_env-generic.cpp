#include "platform/float_env.h"

// Machines without an x87 unit: long double has its own fixed format and
// there is no precision control to set.

namespace s2p::platform {

uint16_t x87ControlWord() { return 0; }

void setExtendedPrecision() {}

}  // namespace s2p::platform
