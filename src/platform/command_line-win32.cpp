/*
 * Answers with fixed Windows conventions, whatever the program is called.
 */
#include "platform/command_line.h"

namespace s2p::platform {

std::string_view nativeHelpSwitch() { return "/?"; }

std::string furtherReading(std::string_view) { return "README.txt"; }

}  // namespace s2p::platform
