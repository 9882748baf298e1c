/*
 * Asks the system which processors this process may use and what its terminal is like, with a
 * plain fallback where a call fails.
 */
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/process_info.h"

namespace s2p::platform {

int usableProcessorCount() {
#ifdef __linux__
    // The call fails where the kernel's mask is larger than cpu_set_t; the online count below then
    // answers.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
#endif
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

int standardErrorColumns() {
    struct winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace s2p::platform
