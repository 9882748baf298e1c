/*
 * Resolves a name by trying it first as a base name and then, if it already carries the extension,
 * as the file itself. The suffix test decides whether that second try is made.
 */
#include "app/input_name.h"

#include "convert/conversion_job.h"

namespace s2p {

namespace {

// Must stay in lower case, as only the name's side is lowered before comparing.
constexpr std::string_view kTwoPortExtension = ".s2p";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool endsInTwoPortExtension(std::string_view name) {
    // A shorter name would make the subtraction below wrap around.
    if (name.size() < kTwoPortExtension.size()) return false;
    std::string_view tail = name.substr(name.size() - kTwoPortExtension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        if (asciiLower(tail[i]) != kTwoPortExtension[i]) return false;
    }
    return true;
}

std::optional<std::string> openNamedInput(std::string_view name) {
    if (openInputFile(name)) return std::string(name);
    // "a.S2P" is tried as a base name first; opened as the file itself, it returns "a".
    if (!endsInTwoPortExtension(name) || !openInputFileNamed(name)) return std::nullopt;
    return std::string(name.substr(0, name.size() - kTwoPortExtension.size()));
}

bool looksLikeOption(std::string_view name) { return name.size() >= 2 && name[0] == '-'; }

}  // namespace s2p
