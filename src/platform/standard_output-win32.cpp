/*
 * Hands a buffer to the process's standard output handle in pieces until WriteFile has taken every
 * byte.
 */
#include "platform/standard_output.h"

#include <windows.h>

namespace s2p::platform {

bool writeStandardOutput(const void* source, size_t count) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE || output == nullptr) return false;
    const char* bytes = static_cast<const char*>(source);
    while (count > 0) {
        // WriteFile counts in a 32-bit DWORD; the cap keeps the cast from truncating a larger
        // size_t.
        DWORD piece = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(output, bytes, piece, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

}  // namespace s2p::platform
