#!/usr/bin/env bash
# Builds the packages from finished build folders and checks them without
# installing anything: the Debian package of the Linux build is unpacked
# with dpkg-deb and its program run on the fixtures, lintian must report no
# error; each Windows .zip must hold exactly the .exe of its architecture,
# README.txt and LICENSE.txt, and its program must convert under wine.
#
#   scripts/check-packages.sh LINUX_BUILD [win64=FOLDER] [win32=FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

if [ $# -lt 1 ]; then
    echo "usage: $0 LINUX_BUILD [win64=FOLDER] [win32=FOLDER]" >&2
    exit 2
fi

failures=0
fail() {
    echo "check-packages: $*" >&2
    failures=$((failures + 1))
}

absolute() { (cd "$1" && pwd); }

cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# Builds the package of one build folder into FOLDER/packages; prints its path.
make_package() {
    local folder=$1 pattern=$2
    rm -rf "$folder/packages"
    cpack --config "$folder/CPackConfig.cmake" -B "$folder/packages" >"$folder/cpack.log" 2>&1 ||
        { cat "$folder/cpack.log" >&2; return 1; }
    local found=("$folder"/packages/$pattern)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "check-packages: expected one $pattern in $folder/packages" >&2
        return 1
    fi
    echo "${found[0]}"
}

# Converts the fixtures with PROGRAM (LAUNCHER... in front of it), once by
# base name and once by the file's own name, and compares byte for byte.
check_conversions() {
    local label=$1 work=$2
    shift 2
    local fixture base
    rm -rf "$work" && mkdir -p "$work/by name" "$work/by file"
    for fixture in "$source_dir"/tests/fixtures/*_pi.s2p; do
        base=$(basename "$fixture" .s2p)
        cp "$fixture" "$work/by name/" && cp "$fixture" "$work/by file/"
        (cd "$work/by name" && "$@" "$base") || fail "$label: $base did not convert"
        (cd "$work" && "$@" "by file/$base.s2p") || fail "$label: by file/$base.s2p did not convert"
        for converted in "$work/by name/$base.s1p" "$work/by file/$base.s1p"; do
            cmp -s "$converted" "$source_dir/tests/fixtures/$base.expected.s1p" ||
                fail "$label: $converted differs from $base.expected.s1p"
        done
    done
}

check_debian_package() {
    local build version deb root listing
    build=$(absolute "$1")
    version=$(cached "$build" CMAKE_PROJECT_VERSION)
    deb=$(make_package "$build" "s2p2s1p_${version}_*.deb") || { fail "no Debian package"; return; }
    echo "== $deb"
    dpkg-deb --info "$deb" | sed -n '/^ [A-Z]/,$p'

    [ "$(dpkg-deb --field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture is not $(dpkg --print-architecture)"
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "Version is not $version"
    dpkg-deb --field "$deb" Depends | grep -q '^libc6 (>= ' || fail "Depends does not name libc6 with a version"
    dpkg-deb --field "$deb" Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no mail address"

    root=$build/package-check/deb
    rm -rf "$root" && mkdir -p "$root"
    dpkg-deb -x "$deb" "$root"
    listing=$(cd "$root" && find . -type f | sort)
    local expected="./usr/bin/s2p2s1p
./usr/share/doc/s2p2s1p/README.md
./usr/share/doc/s2p2s1p/changelog.gz
./usr/share/doc/s2p2s1p/copyright
./usr/share/man/man1/s2p2s1p.1.gz"
    [ "$listing" = "$expected" ] || fail "unexpected files in the .deb:"$'\n'"$listing"

    local program=$root/usr/bin/s2p2s1p
    [ "$("$program" --version 2>/dev/null)" = "s2p2s1p $version" ] || fail "--version of the packaged program"
    "$program" --help 2>/dev/null | head -n 1 | grep -q '^Usage: s2p2s1p BASE' || fail "--help of the packaged program"
    check_conversions deb "$build/package-check/deb-run" "$program"

    zcat "$root/usr/share/man/man1/s2p2s1p.1.gz" | cmp -s - "$source_dir/doc/s2p2s1p.1" ||
        fail "the packaged manual page is not doc/s2p2s1p.1"
    local lint
    lint=$(mandoc -T lint -W warning "$root/usr/share/man/man1/s2p2s1p.1.gz" 2>&1) ||
        fail "mandoc failed on the packaged manual page"
    [ -z "$lint" ] || fail "mandoc on the packaged manual page:"$'\n'"$lint"

    # Errors fail the check; warnings are shown.
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
    echo "lintian: ${report:-no errors, no warnings}"
    if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
}

check_windows_package() {
    local arch=$1 build version zip root listing program_type
    build=$(absolute "$2")
    version=$(cached "$build" CMAKE_PROJECT_VERSION)
    zip=$(make_package "$build" "s2p2s1p-${version}-${arch}.zip") || { fail "no $arch .zip"; return; }
    echo "== $zip"
    unzip -l "$zip"

    local top=s2p2s1p-${version}-${arch}
    listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
    [ "$listing" = "$top/LICENSE.txt
$top/README.txt
$top/s2p2s1p.exe" ] || fail "unexpected files in $zip:"$'\n'"$listing"

    root=$build/package-check/zip
    rm -rf "$root" && mkdir -p "$root"
    unzip -q "$zip" -d "$root"
    case $arch in
        win64) program_type='PE32+ executable (console) x86-64' ;;
        win32) program_type='PE32 executable (console) Intel 80386' ;;
    esac
    file -b "$root/$top/s2p2s1p.exe" | grep -q "^$program_type" ||
        fail "$arch: s2p2s1p.exe is $(file -b "$root/$top/s2p2s1p.exe")"
    # Text files as Windows editors expect them: CR LF line ends.
    sed 's/$/\r/' "$source_dir/README.md" | cmp -s - "$root/$top/README.txt" ||
        fail "$arch: README.txt is not README.md with CR LF line ends"
    sed 's/$/\r/' "$source_dir/LICENSE" | cmp -s - "$root/$top/LICENSE.txt" ||
        fail "$arch: LICENSE.txt is not LICENSE with CR LF line ends"

    local wine=("$source_dir/scripts/wine-run.sh" "$arch" "$build/wine-prefix")
    [ "$("${wine[@]}" "$root/$top/s2p2s1p.exe" --version 2>/dev/null)" = "s2p2s1p $version"$'\r' ] ||
        fail "$arch: --version of the packaged program"
    check_conversions "$arch" "$build/package-check/zip-run" "${wine[@]}" "$root/$top/s2p2s1p.exe"
}

check_debian_package "$1"
shift
for entry in "$@"; do
    case $entry in
        win64=* | win32=*) check_windows_package "${entry%%=*}" "${entry#*=}" ;;
        *)
            echo "check-packages: '$entry' is not win64=FOLDER or win32=FOLDER" >&2
            exit 2
            ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "check-packages: $failures check(s) failed" >&2
    exit 1
fi
echo "check-packages: all packages passed"
