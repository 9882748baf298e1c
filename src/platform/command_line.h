// Command-line conventions that differ between the platforms.
#pragma once

#include <string_view>

namespace s2p::platform {

// The platform's own switch that asks a console program for its usage, on
// top of "--help": "/?" on Windows; empty where there is none.
std::string_view nativeHelpSwitch();

}  // namespace s2p::platform
