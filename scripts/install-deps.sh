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
}

want_test_tools() {
    [ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
    command -v localedef >/dev/null || packages+=(libc-bin)
    [ -d /usr/share/i18n/locales ] || packages+=(locales)
    command -v python3 >/dev/null || packages+=(python3)
    command -v git >/dev/null || packages+=(git)
    # The terminal tests drive the POSIX console through a tmux pane.
    command -v tmux >/dev/null || packages+=(tmux)
    # Shell completion is tried in each shell it is written for.
    [ -f /usr/share/bash-completion/bash_completion ] || packages+=(bash-completion)
    command -v zsh >/dev/null || packages+=(zsh)
    command -v fish >/dev/null || packages+=(fish)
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

if [ ${#packages[@]} -eq 0 ]; then
    exit 0
fi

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
"${apt_get[@]}" update -q
if [ "$need_i386" = yes ]; then
    "${dpkg_cmd[@]}" --add-architecture i386
    "${apt_get[@]}" update -q
fi
"${apt_get[@]}" install -y -q --no-install-recommends "${packages[@]}"
