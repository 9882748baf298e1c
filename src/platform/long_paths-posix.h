// Paths longer than the system takes in one call (PATH_MAX): opened folder
// by folder from the start, each step a short name relative to the last.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace s2p::platform {

inline int openAtRetrying(int folder, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// As ::openat(AT_FDCWD, path, flags, mode); where the path is too long for
// one call, its folders are walked with openat. -1 with errno on failure.
inline int openAnyLength(const char* path, int flags, mode_t mode) {
    int fd = openAtRetrying(AT_FDCWD, path, flags, mode);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
#ifdef O_PATH
    constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // search right alone, as the kernel needs
#else
    constexpr int kStepFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    std::string_view rest(path);
    int folder = AT_FDCWD;
    if (!rest.empty() && rest.front() == '/') {
        folder = openAtRetrying(AT_FDCWD, "/", kStepFlags, 0);
        if (folder < 0) return -1;
    }
    std::string step;
    for (;;) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        size_t slash = rest.find('/');
        // The last step, or "." after a final slash, opens as asked.
        bool last = slash == std::string_view::npos;
        step.assign(last ? rest : rest.substr(0, slash));
        if (step.empty()) step = ".";
        int next = openAtRetrying(folder, step.c_str(), last ? flags : kStepFlags, last ? mode : 0);
        int error = errno;
        if (folder != AT_FDCWD) ::close(folder);
        errno = error;
        if (next < 0 || last) return next;
        folder = next;
        rest.remove_prefix(slash);
    }
}

}  // namespace s2p::platform
