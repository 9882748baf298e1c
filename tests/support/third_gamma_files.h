// A two-port with a known answer, for tests that need a conversion of some
// size: S11 = S21 = S12 = S22 = 0.5 is a series impedance of two reference
// impedances (Z = 2 Z0), whose reflection coefficient (Z - Z0) / (Z + Z0)
// is 1/3 at every point.
#pragma once

#include <cstddef>
#include <string>

namespace s2p::testing {

// An RI two-port file of `points` points at 1, 2, ... GHz.
inline std::string twoPortFile(int points) {
    std::string text = "# GHz S RI R 50\n";
    text.reserve(static_cast<size_t>(points) * 40 + 32);
    for (int i = 1; i <= points; ++i) {
        text += std::to_string(i);
        text += " 0.5 0 0.5 0 0.5 0 0.5 0\n";
    }
    return text;
}

// What a complete conversion of twoPortFile(points) writes.
inline std::string convertedFile(int points) {
    std::string text = "# GHZ S RI R 50\r\n";
    for (int i = 1; i <= points; ++i) text += std::to_string(i) + "  0.333333333  0.000000000\r\n";
    return text;
}

}  // namespace s2p::testing
