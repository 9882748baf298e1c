// The one-argument runs that ask about the program instead of naming a
// file: "--help" (and the platform's own help switch) and "--version".
#pragma once

#include <string>
#include <string_view>

namespace s2p {

enum class InfoRequest { None, Usage, Version };

// Usage for "--help", "-h" and the platform's help switch, Version for
// "--version", exactly as written; None for every other argument, which
// stays a base name.
InfoRequest infoRequestOf(std::string_view argument);

// The answer to a request, lines ended by "\n": the usage, or the name and
// version ("s2p2s1p 1.0.0"). Empty for None.
std::string infoText(InfoRequest request);

}  // namespace s2p
