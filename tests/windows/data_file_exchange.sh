#!/usr/bin/env bash
# A data file saved by the Windows build is read by the Linux build and the other way round, record
# for record, line breaks included; and both systems save the same store as the same bytes.
# Usage: data_file_exchange.sh <Linux data_file_exchange> <wine> <Windows data_file_exchange.exe>
set -euo pipefail
linux=$1 wine=$2 windows=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/sigil-exchange.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Wine shows the Linux root as drive Z:.
z() { echo "Z:$1"; }
mkdir -p "$work/from-linux" "$work/from-windows"

"$linux" write "$work/from-linux/svdefaults.xml"
"$wine" "$windows" write "$(z "$work/from-windows/svdefaults.xml")"

echo "Windows reads the file Linux saved:"
"$wine" "$windows" check "$(z "$work/from-linux/svdefaults.xml")"
echo "Linux reads the file Windows saved:"
"$linux" check "$work/from-windows/svdefaults.xml"
if ! cmp "$work/from-linux/svdefaults.xml" "$work/from-windows/svdefaults.xml"; then
    echo "FAIL: the two systems saved the same store as different bytes" >&2
    exit 1
fi
grep -q $'\r' "$work/from-windows/svdefaults.xml" && {
    echo "FAIL: a raw carriage return in the file: a reader may turn CR LF into LF" >&2
    exit 1
}
echo "PASS: the same $(wc -c <"$work/from-linux/svdefaults.xml") bytes from both systems, read back exactly by each"
