// The character locale (letter classification and case) the user chose.
#pragma once

namespace s2p::platform {

// Makes the C library's character classification and case mapping follow
// the user's locale. Loading a locale costs more than converting a small
// file, so callers ask only when a byte they are about to classify could
// depend on it; the first call does the work, later calls return at once.
// Safe to call from several threads.
void useUserCharacterLocale();

}  // namespace s2p::platform
