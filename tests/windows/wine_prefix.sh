#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (once; a prefix from an earlier run is kept) and
# points its user's roaming application-data folder at %SIGIL_TEST_APPDATA%: the window fixture sets
# that variable to a fresh folder for each test, as it sets XDG_CONFIG_HOME on Linux, while the
# program asks the system for the known folder exactly as it does for a user.
# Usage: wine_prefix.sh <wine> <prefix folder>
set -euo pipefail
wine=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.sigil-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init
    touch "$WINEPREFIX/.sigil-ready"
fi
"$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v AppData /t REG_EXPAND_SZ /d '%SIGIL_TEST_APPDATA%' /f
echo "Wine prefix ready: $WINEPREFIX ($("$wine" --version))"
