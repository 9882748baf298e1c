#include "platform/character_locale.h"

#include <clocale>

namespace s2p::platform {

// The user's locale comes from the system settings, not the environment:
// always loaded.
void useUserCharacterLocale() {
    static const bool loaded = (std::setlocale(LC_CTYPE, ""), true);
    (void)loaded;
}

}  // namespace s2p::platform
