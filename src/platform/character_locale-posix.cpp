#include "platform/character_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/terminal_session.h"

namespace s2p::platform {

namespace {

// The locale name setlocale(LC_CTYPE, "") would take from the environment.
const char* chosenCharacterLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The C locale is already in force at start; C.UTF-8 classifies and maps
// every single byte exactly as C does (bytes above 127 are no characters
// there), so neither needs loading.
bool classifiesBytesAsC(const char* name) {
    for (const char* same : {"C", "POSIX", "C.UTF-8", "C.utf8"}) {
        if (std::strcmp(name, same) == 0) return true;
    }
    return false;
}

void loadUserCharacterLocale() {
    if (!classifiesBytesAsC(chosenCharacterLocale())) std::setlocale(LC_CTYPE, "");
}

}  // namespace

bool localeIsUtf8() {
    std::string lower(chosenCharacterLocale());
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

void useUserCharacterLocale() {
    static const bool loaded = (loadUserCharacterLocale(), true);
    (void)loaded;
}

}  // namespace s2p::platform
