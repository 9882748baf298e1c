/*
 * Supplies the Windows help switch as a view of a string literal.
 */
#include "platform/command_line.h"

namespace s2p::platform {

std::string_view nativeHelpSwitch() { return "/?"; }

}  // namespace s2p::platform
