#include "platform/standard_output.h"

#include <cerrno>
#include <unistd.h>

namespace s2p::platform {

bool writeStandardOutput(const void* source, size_t count) {
    const char* bytes = static_cast<const char*>(source);
    while (count > 0) {
        ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        // Interrupted before any byte was taken: bytes and count still stand.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

size_t readStandardInput(void* destination, size_t count) {
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, destination, count);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
}

}  // namespace s2p::platform
