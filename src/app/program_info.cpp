#include "app/program_info.h"

#include "app/version.h"
#include "platform/command_line.h"

namespace s2p {

namespace {

constexpr std::string_view kUsageHead =
    "Usage: s2p2s1p BASE        convert BASE.s2p into BASE.s1p, silently\n"
    "       s2p2s1p             ask for base names in a small console window\n"
    "       s2p2s1p --version   show the version\n"
    "       s2p2s1p --help      show this text";

constexpr std::string_view kUsageBody =
    "\n"
    "\n"
    "Reads a Touchstone two-port file and writes, for every frequency, the\n"
    "reflection coefficient of the two-port's series impedance as a one-port\n"
    "Touchstone file, in the input's number format (RI, MA or DB). When\n"
    "BASE.s2p does not open and BASE itself names a .s2p file, that file is\n"
    "converted and its .s1p written beside it.\n"
    "\n"
    "Exit status: 0 when BASE.s1p was written, 1 when nothing was converted.\n";

}  // namespace

InfoRequest infoRequestOf(std::string_view argument) {
    if (argument == "--version") return InfoRequest::Version;
    if (argument == "--help") return InfoRequest::Usage;
    std::string_view native = platform::nativeHelpSwitch();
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
            if (!native.empty()) text.append(" (or ").append(native).append(")");
            text += kUsageBody;
            return text;
        }
        case InfoRequest::None:
            break;
    }
    return {};
}

}  // namespace s2p
