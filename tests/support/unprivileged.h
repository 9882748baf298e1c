// Runs a check as an ordinary user, so that file permissions apply even
// when the tests run as root (root writes to read-only files).
#pragma once

#include <functional>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace s2p::testing {

// The uid/gid of "nobody" on Debian.
inline constexpr int kNobodyId = 65534;

inline bool runningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// Calls `check` in a child process without root rights when needed and
// returns its answer.
inline bool asOrdinaryUser(const std::function<bool()>& check) {
#ifndef _WIN32
    if (runningAsRoot()) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) ::_exit(2);
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
#endif
    return check();
}

}  // namespace s2p::testing
