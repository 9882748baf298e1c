/*
 * Converts between console text, one byte per character, and file names. In a UTF-8 locale each
 * text byte stands for the code point of the same value, so 0x80 to 0xFF take two bytes in the
 * name and come back as one; in other locales both directions copy the bytes unchanged.
 */
#include "platform/file_names.h"

#include "platform/terminal_session.h"

namespace s2p::platform {

bool fileNameFromConsoleText(std::string_view text, std::string& name) {
    name.clear();
    if (!localeIsUtf8()) {
        name.assign(text);
        return true;
    }
    name.reserve(text.size() * 2);
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        if (code == kUnknownCharacter) {
            name.clear();
            return false;
        }
        if (code < 0x80) {
            name.push_back(c);
        } else {
            // 0xE9 gives 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
            // second.
            name.push_back(static_cast<char>(0xC0 | (code >> 6)));
            name.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return true;
}

std::string consoleTextFromFileName(std::string_view name) {
    if (!localeIsUtf8()) return std::string(name);
    std::string text;
    text.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        auto lead = static_cast<unsigned char>(name[i]);
        size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
        bool whole = length > 1 && i + length <= name.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            // ASCII, or a byte that begins no UTF-8 character: as it is.
            text.push_back(name[i]);
            ++i;
            continue;
        }
        // Leads 0xC2 and 0xC3 cover 0x80 to 0xFF, the codes that fit one byte. Any other whole
        // character becomes a single kUnknownCharacter, which fileNameFromConsoleText refuses in a
        // UTF-8 locale.
        if (length == 2 && lead <= 0xC3) {
            text.push_back(static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F)));
        } else {
            text.push_back(static_cast<char>(kUnknownCharacter));
        }
        i += length;
    }
    return text;
}

}  // namespace s2p::platform
