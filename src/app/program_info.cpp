#include "app/program_info.h"

#include "app/version.h"
#include "platform/command_line.h"

namespace s2p {

namespace {

// Stops inside an open parenthesis: infoText may add the platform's switch there, and kUsageBody
// begins with the closing one. A change at this seam must keep both halves fitting.
constexpr std::string_view kUsageHead =
    "Usage: s2p2s1p BASE           convert BASE.s2p into BASE.s1p, silently\n"
    "       s2p2s1p BASE BASE...   convert each of them, on every processor\n"
    "       s2p2s1p                ask for base names in a small console window\n"
    "       s2p2s1p --version      show the version\n"
    "       s2p2s1p --help         show this text (or -h";

constexpr std::string_view kUsageBody =
    ")\n"
    "\n"
    "BASE may also be the file's own name (filter1.s2p, data/FILTER1.S2P); the\n"
    ".s1p is then written beside it. A conversion prints nothing. Exit status:\n"
    "0 when BASE.s1p was written, 1 when nothing was converted (no BASE.s2p, no\n"
    "option line in it, or BASE.s1p could not be written). An argument that\n"
    "starts with - and names no file is reported as an unknown option.\n"
    "\n"
    "With two or more arguments each is converted so; for each one not\n"
    "converted a line \"s2p2s1p: BASE: reason\" goes to standard error, in\n"
    "argument order, and the exit status is 1. Names giving the same output\n"
    "(a, a.s2p) convert it once. Many files: find . -name '*.s2p' -print0 |\n"
    "xargs -0 s2p2s1p\n"
    "\n"
    "Without an argument the program asks for one base name after another in\n"
    "a window of 28 by 20 characters and answers \"BASE.s1p created\" or\n"
    "\"Invalid\". There is no quit command: Ctrl+C, or closing the terminal or\n"
    "window, ends it. Names can also come from a pipe, one per line:\n"
    "printf 'a\\nb\\n' | s2p2s1p\n"
    "\n"
    "BASE.s1p is a one-port Touchstone file in the number format of BASE.s2p\n"
    "(RI, MA or DB): the option line, then for each frequency the reflection\n"
    "coefficient G of the two-port's series impedance. Back to ohms:\n"
    "Z = R (1 + G) / (1 - G), R being the reference impedance of the option line.\n"
    "\n"
    "More in the manual page: man s2p2s1p (on Windows: README.txt).\n";

}  // namespace

InfoRequest infoRequestOf(std::string_view argument) {
    if (argument == "--version") return InfoRequest::Version;
    if (argument == "--help" || argument == "-h") return InfoRequest::Usage;
    std::string_view native = platform::nativeHelpSwitch();
    // Without the emptiness test, an empty argument would match where the platform has no switch
    // of its own, and would show the usage instead of staying a base name.
    if (!native.empty() && argument == native) return InfoRequest::Usage;
    return InfoRequest::None;
}

std::string infoText(InfoRequest request) {
    switch (request) {
        case InfoRequest::Version:
            return std::string("s2p2s1p ") + kProgramVersion + "\n";
        case InfoRequest::Usage: {
            std::string text(kUsageHead);
            std::string_view native = platform::nativeHelpSwitch();
            // With a native switch X the line reads "(or -h or X)", without one "(or -h)".
            if (!native.empty()) text.append(" or ").append(native);
            text += kUsageBody;
            return text;
        }
        case InfoRequest::None:
            break;
    }
    return {};
}

}  // namespace s2p
