// Command-line conventions that differ between the platforms.
#pragma once

#include <string>
#include <string_view>

namespace s2p::platform {

// The platform's own switch that asks a console program for its usage, on
// top of "--help": "/?" on Windows; empty where there is none.
std::string_view nativeHelpSwitch();

// Where the user of `program` reads on, as the platform's packages ship
// the documents: "man PROGRAM" where a manual page is installed, the
// README.txt beside the .exe on Windows.
std::string furtherReading(std::string_view program);

}  // namespace s2p::platform
