#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=()
command -v cmake >/dev/null || packages+=(cmake)
command -v g++ >/dev/null || packages+=(g++)
command -v make >/dev/null || packages+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
command -v localedef >/dev/null || packages+=(libc-bin)
[ -d /usr/share/i18n/locales ] || packages+=(locales)
command -v python3 >/dev/null || packages+=(python3)

if [ ${#packages[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${packages[*]}"
if [ "$(id -u)" -eq 0 ]; then
    apt_get=(apt-get)
elif command -v sudo >/dev/null; then
    apt_get=(sudo apt-get)
else
    echo "missing packages (${packages[*]}) and no root rights to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -q
"${apt_get[@]}" install -y -q --no-install-recommends "${packages[@]}"
