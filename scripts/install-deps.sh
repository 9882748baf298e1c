#!/usr/bin/env bash
# Installs the Debian packages the project needs, when missing.
#
#   scripts/install-deps.sh          # everything the whole test command needs
#   scripts/install-deps.sh build    # only what building the converter needs
set -euo pipefail

scope=${1:-all}
case "$scope" in
    build|all) ;;
    *) echo "usage: $0 [build|all]" >&2; exit 2 ;;
esac

installed() { dpkg -s "$1" >/dev/null 2>&1; }

packages=()
need_i386=no

want_build_tools() {
    command -v cmake >/dev/null || packages+=(cmake)
    command -v g++ >/dev/null || packages+=(g++)
    command -v make >/dev/null || packages+=(make)
    # Decimal number reading (a header-only library).
    [ -f /usr/include/fast_float/fast_float.h ] || packages+=(libfast-float-dev)
    # s2pz's model fits (a header-only library).
    [ -f /usr/include/eigen3/unsupported/Eigen/NonLinearOptimization ] || packages+=(libeigen3-dev)
}

want_test_tools() {
    [ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
    command -v localedef >/dev/null || packages+=(libc-bin)
    [ -d /usr/share/i18n/locales ] || packages+=(locales)
    command -v python3 >/dev/null || packages+=(python3)
    command -v git >/dev/null || packages+=(git)
    # The terminal tests drive the POSIX console through a tmux pane.
    command -v tmux >/dev/null || packages+=(tmux)
    # The order of the syncs and the switch is read from the system calls.
    command -v strace >/dev/null || packages+=(strace)
    # The README's recipes for other machines run GNU parallel, tar and ssh
    # against an sshd the test starts on 127.0.0.1 (the package's own
    # service is not used by the test).
    command -v parallel >/dev/null || packages+=(parallel)
    command -v ssh >/dev/null || packages+=(openssh-client)
    [ -x /usr/sbin/sshd ] || packages+=(openssh-server)
    command -v tar >/dev/null || packages+=(tar)
    # Shell completion is tried in each shell it is written for.
    [ -f /usr/share/bash-completion/bash_completion ] || packages+=(bash-completion)
    command -v zsh >/dev/null || packages+=(zsh)
    command -v fish >/dev/null || packages+=(fish)
    # The fuzz harnesses: clang; its libFuzzer and sanitizer runtimes come
    # after it (want_fuzz_runtimes), by its own version.
    [ -n "$(clang_compiler)" ] || packages+=(clang)
    # s2pz: its tables against scikit-rf (Debian's python3), its pictures
    # checked as XML and rendered by two renderers.
    [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import skrf' 2>/dev/null || packages+=(python3-scikit-rf)
    # Its tables read by numpy.genfromtxt as well as by csv.
    [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import numpy' 2>/dev/null || packages+=(python3-numpy)
    command -v xmllint >/dev/null || packages+=(libxml2-utils)
    command -v rsvg-convert >/dev/null || packages+=(librsvg2-bin)
    command -v chromium >/dev/null || packages+=(chromium)
    # s2pz's models against scipy's least squares and their netlists in a
    # circuit simulator.
    [ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import scipy.optimize' 2>/dev/null || packages+=(python3-scipy)
    command -v ngspice >/dev/null || packages+=(ngspice)
}

# The clang C++ compiler: clang++, else the newest clang++-N.
clang_compiler() {
    command -v clang++ 2>/dev/null ||
        find /usr/bin -maxdepth 1 -name 'clang++-[0-9]*' 2>/dev/null | sort -V | tail -n 1
}

# libFuzzer and the sanitizer runtimes of the installed clang, when a
# harness cannot be linked without them: Debian packages them per LLVM
# version (libfuzzer-N-dev, libclang-rt-N-dev from LLVM 14 on).
want_fuzz_runtimes() {
    local cxx version probe
    cxx=$(clang_compiler)
    [ -n "$cxx" ] || return 0
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$probe/probe.cpp"
    if "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
        rm -rf "$probe"
        return 0
    fi
    rm -rf "$probe"
    version=$("$cxx" -dumpversion | cut -d. -f1)
    installed "libfuzzer-$version-dev" || packages+=("libfuzzer-$version-dev")
    if apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then
        installed "libclang-rt-$version-dev" || packages+=("libclang-rt-$version-dev")
    fi
    # The fuzz harnesses: clang with libFuzzer and the sanitizer runtimes.
    command -v clang++-14 >/dev/null || command -v clang++ >/dev/null || packages+=(clang)
    [ -e /usr/lib/llvm-14/lib/libFuzzer.a ] || installed libfuzzer-14-dev || packages+=(libfuzzer-14-dev)
    installed libclang-rt-14-dev || packages+=(libclang-rt-14-dev)
}

want_package_tools() {
    # Packages and their checks (scripts/check-packages.sh): dpkg-shlibdeps
    # and file for the .deb's dependencies, lintian, mandoc and groff for the
    # manual page, unzip for the .zip files.
    command -v dpkg-shlibdeps >/dev/null || packages+=(dpkg-dev)
    command -v file >/dev/null || packages+=(file)
    command -v lintian >/dev/null || packages+=(lintian)
    command -v mandoc >/dev/null || packages+=(mandoc)
    command -v groff >/dev/null || packages+=(groff-base)
    command -v unzip >/dev/null || packages+=(unzip)
    # The hardening of the packaged program, and the installed package's
    # manual page.
    command -v hardening-check >/dev/null || packages+=(devscripts)
    command -v man >/dev/null || packages+=(man-db)
}

want_windows_tools() {
    # mingw-w64 cross compilers, and wine to run their tests.
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || packages+=(g++-mingw-w64-x86-64)
    command -v i686-w64-mingw32-g++-posix >/dev/null || packages+=(g++-mingw-w64-i686)
    installed wine || packages+=(wine)
    installed wine64 || packages+=(wine64)
    # wine32 is an i386 package: that architecture must be known to dpkg first.
    if ! installed wine32:i386; then
        packages+=(wine32:i386)
        dpkg --print-foreign-architectures | grep -qx i386 || need_i386=yes
    fi
}

want_build_tools
if [ "$scope" = all ]; then
    want_test_tools
    want_package_tools
    want_windows_tools
fi

updated=no
install_packages() {
    [ ${#packages[@]} -gt 0 ] || return 0
    echo "installing: ${packages[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        apt_get=(apt-get)
        dpkg_cmd=(dpkg)
    elif command -v sudo >/dev/null; then
        apt_get=(sudo apt-get)
        dpkg_cmd=(sudo dpkg)
    else
        echo "missing packages (${packages[*]}) and no root rights to install them" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if [ "$updated" = no ]; then
        "${apt_get[@]}" update -q
        updated=yes
    fi
    if [ "$need_i386" = yes ]; then
        "${dpkg_cmd[@]}" --add-architecture i386
        "${apt_get[@]}" update -q
        need_i386=no
    fi
    "${apt_get[@]}" install -y -q --no-install-recommends "${packages[@]}"
    packages=()
}

install_packages
if [ "$scope" = all ]; then
    # Once clang is there, its version names the runtimes it needs.
    want_fuzz_runtimes
    install_packages
fi
