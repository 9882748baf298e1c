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

size_t readStandardInput(void* destination, size_t count) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return 0;
    DWORD piece = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
    DWORD got = 0;
    // A pipe whose writer has gone ends with ERROR_BROKEN_PIPE: the end.
    if (!ReadFile(input, destination, piece, &got, nullptr)) return 0;
    return got;
}

}  // namespace s2p::platform
