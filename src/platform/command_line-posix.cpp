#include "platform/command_line.h"

namespace s2p::platform {

// "/?" is an ordinary path here (a file "?" in the root folder).
std::string_view nativeHelpSwitch() { return {}; }

std::string furtherReading(std::string_view program) { return "man " + std::string(program); }

}  // namespace s2p::platform
