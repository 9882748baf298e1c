// Inputs that the per-line reading rules would misread: files whose numbers
// are not two-port S-parameters on one line per point. A conversion refuses
// them (Invalid, no output) instead of writing nonsense.
#pragma once

#include <string_view>

namespace s2p {

// True when the cleaned, upper-cased option line names another parameter
// type: one of its words is exactly Y, Z, H or G, the words parted by
// spaces, tabs, the "#", commas (dots once cleaned) and no-break spaces
// (Latin-1 or UTF-8). "# GHZ Z RI R 50", "#Z" and "# GHZ Z.RI" are refused;
// "# GHZ S RI", "# GHZ" and "# GHZ ZY" are not.
bool optionLineRefused(std::string_view optionLine);

// True when a cleaned line is a keyword line (first character "[") that
// announces data the per-line rules would misread: [Number of Ports] with a
// value other than 2, or [Matrix Format] Lower or Upper (one point over
// several lines). Keywords and values in any letter case; every other line
// and every other keyword gives false.
bool keywordLineRefused(std::string_view line);

}  // namespace s2p
