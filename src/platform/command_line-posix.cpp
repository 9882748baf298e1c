#include "platform/command_line.h"

namespace s2p::platform {

// "/?" is an ordinary path here (a file "?" in the root folder).
std::string_view nativeHelpSwitch() { return {}; }

}  // namespace s2p::platform
