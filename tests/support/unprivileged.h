// Runs a check as an ordinary user, so that file permissions apply even
// when the tests run as root (root writes to read-only files).
#pragma once

#include <functional>

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>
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

#ifndef _WIN32
// Replaces a forked child by the program argv[0], as the ordinary user when
// asked; returns only when that fails. The program is opened before the
// switch: the user may not search the folders above it (a build inside a
// private scratch folder) although anyone may run the file itself.
inline void execProgram(std::vector<char*> argv, bool asOrdinaryUser) {
    int program = ::open(argv[0], O_RDONLY | O_CLOEXEC);
    if (program < 0) return;
    if (asOrdinaryUser && runningAsRoot()) {
        if (::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) return;
    }
    argv.push_back(nullptr);
    ::fexecve(program, argv.data(), environ);
}
#endif

// True when a file without write permission refuses writes here, so that
// checks run through asOrdinaryUser see the permissions. On Windows there is
// no user to switch to; wine run by root lets root's rights through to the
// program, and the read-only attribute then stops nothing.
inline bool readOnlyFilesRefuseWrites() {
#ifdef _WIN32
    namespace fs = std::filesystem;
    std::random_device seed;
    fs::path probe = fs::temp_directory_path() / ("s2p-read-only-probe-" + std::to_string(seed()));
    { std::ofstream(probe) << "probe"; }
    std::error_code ignored;
    fs::permissions(probe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ignored);
    bool refused = !std::ofstream(probe, std::ios::app).is_open();
    fs::permissions(probe, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove(probe, ignored);
    return refused;
#else
    return true;
#endif
}

}  // namespace s2p::testing
