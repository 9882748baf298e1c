#!/usr/bin/env bash
# Builds the packages from finished build folders and checks them: the
# Debian package of the Linux build is unpacked with dpkg-deb and its
# program run on the fixtures; lintian must report no error and no
# hardening tag, hardening-check must say yes to each protection; the
# package is installed into a scratch root with dpkg and used there (manual
# page, --help, completion, a packaged example), and its removal must leave
# nothing; without dpkg-shlibdeps the package step must stop. Each Windows
# .zip must hold exactly the .exe of its architecture, README.txt,
# LICENSE.txt and the examples, and its program must convert under wine.
#
#   scripts/check-packages.sh LINUX_BUILD [win64=FOLDER] [win32=FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

if [ $# -lt 1 ]; then
    echo "usage: $0 LINUX_BUILD [win64=FOLDER] [win32=FOLDER]" >&2
    exit 2
fi

# Package contents carry the time of the last commit, not the build's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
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

# The packaged s2pz: its version, a summary and a table of a fixture.
check_impedance_program() {
    local label=$1 work=$2
    shift 2
    rm -rf "$work" && mkdir -p "$work"
    cp "$source_dir/tests/fixtures/ri_pi.s2p" "$work/"
    [ "$(cd "$work" && "$@" --version 2>/dev/null | tr -d '\r')" = "s2pz $version" ] ||
        fail "$label: --version of the packaged s2pz"
    (cd "$work" && "$@" ri_pi >summary.txt) && head -n 1 "$work/summary.txt" | grep -q '^ri_pi.s2p' ||
        fail "$label: s2pz gave no summary of ri_pi"
    (cd "$work" && "$@" --csv -o . ri_pi >/dev/null) && head -n 1 "$work/ri_pi.csv" | grep -q $'^frequency (Hz),.*\r$' ||
        fail "$label: s2pz wrote no table of ri_pi"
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
    # The C++ runtime is linked shared, so that its updates reach the programs.
    local depends
    depends=$(dpkg-deb --field "$deb" Depends)
    grep -q '\blibstdc++6 (>= ' <<<"$depends" || fail "Depends does not name libstdc++6 with a version: $depends"
    grep -q '\blibgcc-s1 (>= ' <<<"$depends" || fail "Depends does not name libgcc-s1 with a version: $depends"
    dpkg-deb --field "$deb" Maintainer | grep -q '<.*@.*>' || fail "Maintainer has no mail address"
    [ "$(dpkg-deb --field "$deb" Multi-Arch)" = foreign ] || fail "Multi-Arch is not foreign"

    root=$build/package-check/deb
    rm -rf "$root" && mkdir -p "$root"
    dpkg-deb -x "$deb" "$root"
    listing=$(cd "$root" && find . -type f | sort)
    local expected="./usr/bin/s2p2s1p
./usr/bin/s2pz
./usr/share/bash-completion/completions/s2p2s1p
./usr/share/bash-completion/completions/s2pz
./usr/share/doc/s2p2s1p/README.md.gz
./usr/share/doc/s2p2s1p/changelog.gz
./usr/share/doc/s2p2s1p/copyright
./usr/share/doc/s2p2s1p/docs/REFERENCE.md.gz
./usr/share/doc/s2p2s1p/docs/compare-s2pz.png
./usr/share/doc/s2p2s1p/docs/lowpass-s2pz.png
./usr/share/doc/s2p2s1p/docs/lowpass-smith.svg
./usr/share/doc/s2p2s1p/examples/cap10p_series.s2p
./usr/share/doc/s2p2s1p/examples/lowpass_db.s2p
./usr/share/doc/s2p2s1p/examples/lowpass_ma.s2p
./usr/share/doc/s2p2s1p/examples/lowpass_ri.s2p
./usr/share/fish/vendor_completions.d/s2p2s1p.fish
./usr/share/fish/vendor_completions.d/s2pz.fish
./usr/share/man/man1/s2p2s1p.1.gz
./usr/share/man/man1/s2pz.1.gz
./usr/share/zsh/vendor-completions/_s2p2s1p"
    [ "$listing" = "$expected" ] || fail "unexpected files in the .deb:"$'\n'"$listing"
    check_installed_readme "$root/usr/share/doc/s2p2s1p"

    local program=$root/usr/bin/s2p2s1p
    [ "$("$program" --version 2>/dev/null)" = "s2p2s1p $version" ] || fail "--version of the packaged program"
    "$program" --help 2>/dev/null | head -n 1 | grep -q '^Usage: s2p2s1p BASE' || fail "--help of the packaged program"

    # The distribution's hardening, as hardening-check and lintian see it.
    local hardening
    hardening=$(hardening-check "$program" 2>&1 || true)
    echo "$hardening"
    local protection
    for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
        "Read-only relocations" "Immediate binding"; do
        grep -q "^ $protection: yes" <<<"$hardening" || fail "hardening-check: $protection is not yes"
    done
    check_conversions deb "$build/package-check/deb-run" "$program"

    zcat "$root/usr/share/man/man1/s2p2s1p.1.gz" | cmp -s - "$source_dir/doc/s2p2s1p.1" ||
        fail "the packaged manual page is not doc/s2p2s1p.1"
    zcat "$root/usr/share/man/man1/s2pz.1.gz" | cmp -s - "$source_dir/doc/s2pz.1" ||
        fail "the packaged manual page is not doc/s2pz.1"
    check_impedance_program deb "$build/package-check/deb-s2pz" "$root/usr/bin/s2pz"
    local lint
    lint=$(mandoc -T lint -W warning "$root/usr/share/man/man1/s2p2s1p.1.gz" 2>&1) ||
        fail "mandoc failed on the packaged manual page"
    [ -z "$lint" ] || fail "mandoc on the packaged manual page:"$'\n'"$lint"

    # Errors fail the check; warnings are shown.
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
    echo "lintian: ${report:-no errors, no warnings}"
    if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
    local informational
    informational=$(lintian -I --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
    if grep -q 'hardening-' <<<"$informational"; then
        fail "lintian -I reports hardening tags:"$'\n'"$(grep 'hardening-' <<<"$informational")"
    fi

    check_installed_package "$deb" "$build"
    check_missing_shlibdeps "$build"
}

# The relative links of a Markdown text on standard input, one a line:
# [text](target) and ![alt](target), [name]: target, and src= or href= of
# HTML; addresses with a scheme and anchors within the page left out, a
# #fragment cut off.
relative_links() {
    perl -ne '
        while (/\]\(\s*<?([^)\s>]+)/g) { print "$1\n" }
        print "$1\n" if /^\s*\[[^\]]+\]:\s*<?(\S+?)>?(\s|$)/;
        while (/\b(?:src|href)\s*=\s*"([^"]+)"/g) { print "$1\n" }
    ' | grep -Ev '^([A-Za-z][A-Za-z0-9+.-]*:|#)' | sed 's/#.*//' | sort -u
}

# The README as installed in DOC_FOLDER: README.md with only the lines that
# carry a link to an installed file changed, and the note about the source
# tree added; every relative link resolves to a file there, each file the
# package installs beside the README is linked, and the docs it links to
# are the ones of the source tree.
check_installed_readme() {
    local doc=$1 readme links link
    readme=$(zcat "$doc/README.md.gz") || { fail "the installed README.md.gz does not decompress"; return; }
    links=$(relative_links <<<"$readme")
    [ -n "$links" ] || fail "the installed README has no relative link at all"
    while IFS= read -r link; do
        [ -n "$link" ] || continue
        [ -f "$doc/$link" ] || fail "the installed README links to $link, which is not installed beside it"
    done <<<"$links"
    local installed
    for installed in docs/lowpass-smith.svg docs/lowpass-s2pz.png docs/compare-s2pz.png docs/REFERENCE.md.gz copyright; do
        grep -qxF "$installed" <<<"$links" || fail "the installed README does not link to its $installed"
    done
    cmp -s "$doc/docs/lowpass-smith.svg" "$source_dir/docs/lowpass-smith.svg" || fail "the installed lowpass-smith.svg differs"
    cmp -s "$doc/docs/lowpass-s2pz.png" "$source_dir/docs/lowpass-s2pz.png" || fail "the installed lowpass-s2pz.png differs"
    cmp -s "$doc/docs/compare-s2pz.png" "$source_dir/docs/compare-s2pz.png" || fail "the installed compare-s2pz.png differs"
    zcat "$doc/docs/REFERENCE.md.gz" | cmp -s - "$source_dir/docs/REFERENCE.md" || fail "the installed REFERENCE.md.gz is not docs/REFERENCE.md"
    # What changed: added or rewritten lines only, each a link to an
    # installed file or a line of the note.
    local changed
    changed=$(diff <(cat "$source_dir/README.md") <(printf '%s\n' "$readme") | sed -n 's/^> //p' |
        grep -v '](\(docs/REFERENCE\.md\.gz\|copyright\|docs/lowpass-s2pz\.png\|docs/compare-s2pz\.png\|docs/lowpass-smith\.svg\))' |
        grep -v 'installed with the package\|(compressed) are beside it\|licence is in\|are files of the source tree\|^$' || true)
    [ -z "$changed" ] || fail "the installed README differs from README.md beyond its links:"$'\n'"$changed"
    [ "$(diff <(cat "$source_dir/README.md") <(printf '%s\n' "$readme") | grep -c '^<')" -le \
        "$(grep -c '`docs/REFERENCE.md`\|`LICENSE`\|](docs/\|](LICENSE' "$source_dir/README.md")" ] ||
        fail "the installed README lost lines of README.md"
}

# Installs the package into a scratch root with dpkg (its own database, the
# machine's stays untouched), uses the installed files as a user would, and
# removes the package again: nothing may be left.
check_installed_package() {
    local deb=$1 build=$2
    local root=$build/package-check/installed
    local dpkg_here=(dpkg --force-not-root --force-depends "--instdir=$root" "--admindir=$root/var/lib/dpkg")
    rm -rf "$root" && mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    "${dpkg_here[@]}" --install "$deb" >"$build/package-check/dpkg-install.log" 2>&1 ||
        { cat "$build/package-check/dpkg-install.log" >&2; fail "dpkg could not install $deb"; return; }
    [ "$("${dpkg_here[@]}" --status s2p2s1p | sed -n 's/^Status: //p')" = "install ok installed" ] ||
        fail "dpkg does not list s2p2s1p as installed"

    local program=$root/usr/bin/s2p2s1p
    # The two manual pages name each other and the README as installed.
    local page name other
    for name in s2p2s1p s2pz; do
        other=s2pz
        [ "$name" = s2pz ] && other=s2p2s1p
        page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$name.1.gz" 2>&1 | col -b) ||
            fail "man -l failed on the installed $name.1.gz"
        sed -n '/^SEE ALSO/,$p' <<<"$page" | grep -q '/usr/share/doc/s2p2s1p/README.md.gz' ||
            fail "the installed $name.1 does not point to the installed README"
        sed -n '/^SEE ALSO/,$p' <<<"$page" | grep -q "$other(1)" || fail "the installed $name.1 does not name $other(1)"
    done
    [ -f "$root/usr/share/doc/s2p2s1p/README.md.gz" ] || fail "the README the manual page names is not installed"
    "$program" --help | grep -q 'man s2p2s1p' || fail "--help of the installed program"
    "$source_dir/tests/completion_test.sh" "$root" /usr ||
        fail "completion of the installed package"

    # A packaged example converts, in batch mode and in the dialogue, the
    # latter without leaving a settings file beside the installed program.
    local work=$build/package-check/installed-run
    rm -rf "$work" && mkdir -p "$work"
    cp "$root/usr/share/doc/s2p2s1p/examples/lowpass_ri.s2p" "$root/usr/share/doc/s2p2s1p/examples/lowpass_ma.s2p" "$work/"
    (cd "$work" && "$program" lowpass_ri) || fail "the installed program did not convert lowpass_ri"
    (cd "$work" && printf 'lowpass_ma\n' | "$program" >/dev/null) || fail "the installed program's dialogue failed"
    local example
    for example in lowpass_ri lowpass_ma; do
        cmp -s "$work/$example.s2p" "$source_dir/examples/$example.s2p" || fail "the packaged $example.s2p differs"
        head -n 1 "$work/$example.s1p" | grep -q $'^# .*\r$' || fail "$example.s1p does not start with an option line"
        [ "$(grep -c $'\r$' "$work/$example.s1p")" -ge 2 ] || fail "$example.s1p holds no data line"
        "$build/s2p2s1p" --version >/dev/null 2>&1 && (cd "$work" && cp "$example.s1p" "$example.installed.s1p" &&
            "$build/s2p2s1p" "$example" && cmp -s "$example.s1p" "$example.installed.s1p") ||
            fail "the installed and the built program convert $example differently"
    done
    [ "$(ls "$root/usr/bin")" = "s2p2s1p"$'\n'"s2pz" ] || fail "the dialogue left files beside the program: $(ls "$root/usr/bin")"

    "${dpkg_here[@]}" --purge s2p2s1p >"$build/package-check/dpkg-remove.log" 2>&1 ||
        { cat "$build/package-check/dpkg-remove.log" >&2; fail "dpkg could not remove s2p2s1p"; }
    local left
    left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' \
        -not -path ./var/lib -not -path ./var | sort)
    [ -z "$left" ] || fail "removing the package left:"$'\n'"$left"
    echo "installed into a scratch root, used and removed: nothing left"
}

# Without dpkg-shlibdeps the package step must fail and say why, not write a
# package without Depends.
check_missing_shlibdeps() {
    local build=$1 log=$1/package-check/no-shlibdeps.log
    local tools=$build/package-check/tools-without-shlibdeps
    rm -rf "$tools" "$build/package-check/no-shlibdeps" && mkdir -p "$tools"
    local tool
    for tool in cmake dpkg dpkg-deb fakeroot strip objdump file gzip; do
        command -v "$tool" >/dev/null && ln -s "$(command -v "$tool")" "$tools/$tool"
    done
    if PATH=$tools "$(command -v cpack)" --config "$build/CPackConfig.cmake" -B "$build/package-check/no-shlibdeps" \
        >"$log" 2>&1; then
        fail "cpack succeeded without dpkg-shlibdeps"
    fi
    grep -q 'dpkg-shlibdeps not found' "$log" || fail "cpack without dpkg-shlibdeps did not say why:"$'\n'"$(tail -n 5 "$log")"
    if compgen -G "$build/package-check/no-shlibdeps/*.deb" >/dev/null; then
        fail "cpack without dpkg-shlibdeps wrote a package"
    fi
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
$top/examples/cap10p_series.s2p
$top/examples/lowpass_db.s2p
$top/examples/lowpass_ma.s2p
$top/examples/lowpass_ri.s2p
$top/s2p2s1p.exe
$top/s2pz.exe" ] || fail "unexpected files in $zip:"$'\n'"$listing"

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
    sed 's/$/\r/' "$source_dir/doc/README-windows.txt" | cmp -s - "$root/$top/README.txt" ||
        fail "$arch: README.txt is not doc/README-windows.txt with CR LF line ends"
    cmp -s "$root/$top/examples/lowpass_ri.s2p" "$source_dir/examples/lowpass_ri.s2p" ||
        fail "$arch: examples/lowpass_ri.s2p is not the example"
    sed 's/$/\r/' "$source_dir/LICENSE" | cmp -s - "$root/$top/LICENSE.txt" ||
        fail "$arch: LICENSE.txt is not LICENSE with CR LF line ends"

    local wine=("$source_dir/scripts/wine-run.sh" "$arch" "$build/wine-prefix")
    [ "$("${wine[@]}" "$root/$top/s2p2s1p.exe" --version 2>/dev/null)" = "s2p2s1p $version"$'\r' ] ||
        fail "$arch: --version of the packaged program"
    check_conversions "$arch" "$build/package-check/zip-run" "${wine[@]}" "$root/$top/s2p2s1p.exe"
    check_impedance_program "$arch" "$build/package-check/zip-s2pz" "${wine[@]}" "$root/$top/s2pz.exe"
    check_windows_readme_commands "$arch" "$root/$top" "${wine[@]}"
}

# What README.txt tells about s2pz.exe, done in the unpacked folder as it
# says (LAUNCHER... runs a Windows program): its help switch, the summary of
# an example, the table and the picture written into a folder.
check_windows_readme_commands() {
    local arch=$1 folder=$2
    shift 2
    local readme=$folder/README.txt phrase
    for phrase in 's2pz examples\lowpass_ri' 's2pz --csv --svg -o ' 's2pz /?' 'dropped on s2pz.exe' 'Command Prompt'; do
        grep -qF "$phrase" "$readme" || fail "$arch: README.txt does not say '$phrase'"
    done
    local usage
    usage=$(cd "$folder" && "$@" s2pz.exe '/?' 2>&1 | tr -d '\r') || fail "$arch: s2pz.exe /? failed"
    [[ $usage == "Usage: s2pz "* && $usage == *"More: README.txt." ]] || fail "$arch: s2pz.exe /? shows:"$'\n'"$usage"
    (cd "$folder" && "$@" s2pz.exe 'examples\lowpass_ri' | tr -d '\r' | grep -q 'lowpass_ri') ||
        fail "$arch: s2pz.exe examples\\lowpass_ri gave no summary"
    rm -rf "$folder/results" && mkdir "$folder/results"
    (cd "$folder" && "$@" s2pz.exe --csv --svg -o results 'examples\lowpass_ri.s2p' >/dev/null) &&
        [ -s "$folder/results/lowpass_ri.csv" ] && [ -s "$folder/results/lowpass_ri.svg" ] ||
        fail "$arch: s2pz.exe --csv --svg -o results wrote no table and picture"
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
