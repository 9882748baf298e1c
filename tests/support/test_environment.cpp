// Every test binary computes with the precision the program itself sets.
#include "platform/float_env.h"

namespace {

const bool kExtendedPrecision = [] {
    s2p::platform::setExtendedPrecision();
    return true;
}();

}  // namespace
