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

// True for an argument that reads as an option ("-V", "--verison"): a dash
// and at least one more character. Such a name that opens no input is
// taken for a mistyped option rather than a missing file.
inline bool looksLikeOption(std::string_view name) { return name.size() >= 2 && name[0] == '-'; }

// What is said, after "s2p2s1p: NAME: ", for such a name.
inline constexpr std::string_view kUnknownOptionReason =
    "unknown option, and no file of that name to convert; --help shows the usage";

}  // namespace s2p
