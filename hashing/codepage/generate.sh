#!/usr/bin/env bash
# Regenerates hashing/windows1252_table.cpp, the table of Windows-1252 bytes the program converts
# text with where the system has no ANSI code page of its own, from Windows's own conversion: builds
# hashing/codepage/probe.cpp with the mingw-w64 cross compiler and runs it under Wine with a
# Western-European locale, in a Wine prefix of its own that is removed afterwards. The probe checks
# that every unit gives one byte whatever stands around it (pairs and lone surrogates included) and
# writes nothing if not. The table is committed; the build never runs this.
# Needs: g++-mingw-w64-x86-64-posix, wine64, clang-format (Debian 12).
# Usage: hashing/codepage/generate.sh [OUTPUT]   (default: hashing/windows1252_table.cpp)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"
output="${1:-hashing/windows1252_table.cpp}"

wine=$(command -v wine64 || command -v wine || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64 # Debian's wine64 package without the wine wrapper
fi
[ -n "$wine" ] || { echo "Wine is not installed (apt-get install wine64)" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
    WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -Wall -Wextra -Wshadow -Wold-style-cast -Werror \
    hashing/codepage/probe.cpp -o "$work/probe.exe"

# A fresh prefix, so that no setting of another prefix changes the answers. en_US.UTF-8 makes Wine's
# ANSI code page 1252, whether or not the locale is installed on this system.
WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8 LC_ALL= \
    "$wine" "$work/probe.exe" >"$work/table.cpp" 2>"$work/wine.log" || { cat "$work/wine.log" >&2; exit 1; }
clang-format --assume-filename=hashing/windows1252_table.cpp <"$work/table.cpp" >"$work/formatted.cpp"
mv "$work/formatted.cpp" "$output"
echo "wrote $output"
