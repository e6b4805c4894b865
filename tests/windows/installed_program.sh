#!/usr/bin/env bash
# The Windows installer and the installed program in a real window. A fresh Wine prefix gets a
# silent install (/S); the program is started from the Start-menu shortcut the installer made (so in
# the shortcut's working folder) under an X server of its own; a name and a text with accented letters
# and a line break are typed with real keys, OK is clicked and the window closed with File > Exit. The
# data file in the Wine user's roaming application-data folder must then hold the record, with the
# digests of the text's Windows-1252 bytes (read by the Linux build: the file goes between the
# systems); a digest box copied with its Copy button must reach the X clipboard; Help > Index must
# hand the installed help file to Wine's viewer. Last, the silent uninstall removes the program and
# leaves the data file.
# Usage: installed_program.sh SigilVault-<version>-win64.exe <Linux data_file_exchange>
set -euo pipefail

source "$(dirname "$0")/../x11/harness.bash"

installer=$(readlink -f "$1")
exchange=$2
require_tools Xvfb xdotool xclip import convert iconv md5sum sha1sum sha256sum sha384sum sha512sum
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || fail "wine64 is not installed"
[ -f "$installer" ] || fail "no installer at '$1'"

export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=" LANG=en_US.UTF-8
# The program must find everything it needs in its own folder: nothing of the build on the path.
unset WINEPATH

start_xvfb
"$wine" wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "wineboot failed: $(cat "$WORK/wineboot.log")"

# --- Silent install --------------------------------------------------------------------------------

"$wine" "$installer" /S >"$WORK/install.log" 2>&1 || fail "the silent install failed: $(cat "$WORK/install.log")"
install_dir="$WINEPREFIX/drive_c/Program Files/Sigil Vault"
for file in sigilvault.exe sigilvault.chm Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libcrypto-3-x64.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll imageformats/qgif.dll imageformats/qico.dll LICENSE.txt \
    licenses/Qt-LGPL-3.0.txt licenses/OpenSSL-Apache-2.0.txt licenses/pugixml-MIT.txt \
    licenses/mingw-w64-runtime.txt Uninstall.exe; do
    [ -f "$install_dir/$file" ] || fail "not installed: $file"
done
# The tests' own pieces stay out of the installer.
for file in Qt6Test.dll platforms/qoffscreen.dll; do
    [ ! -e "$install_dir/$file" ] || fail "installed, but only the tests need it: $file"
done
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Sigil Vault.lnk' -path '*Start Menu*' | head -n1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
echo "installed in C:\\Program Files\\Sigil Vault; shortcut: ${shortcut#"$WINEPREFIX/drive_c/"}"

# --- Start it from the shortcut ----------------------------------------------------------------------

# start /wait opens the shortcut as Explorer does, in the working folder it names, and waits for the
# program, whose exit status it passes on.
shortcut_windows="C:\\${shortcut#"$WINEPREFIX/drive_c/"}"
shortcut_windows=${shortcut_windows//\//\\}
"$wine" start /wait "$shortcut_windows" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window "$WORK/app.log" "the program started from its shortcut" 60
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the window"
measure_layout

name="Crème brûlée"
line1="Déjà vu à côté"
line2="für €5 – ½"
click_at "$(box_x)" "$(box_y comboBox1)"
type_text "$name"
click_box textBox1
type_text "$line1"
xdotool key Return
sleep 0.2
type_text "$line2"
click_ok
sleep 0.5

# The bytes the digests are taken over: Windows-1252, with the typed line break as CR LF.
printf '%s\r\n%s' "$line1" "$line2" | iconv -f UTF-8 -t CP1252 >"$WORK/code-bytes" \
    || fail "iconv cannot write the text in Windows-1252"
md5=$(md5sum <"$WORK/code-bytes" | cut -d' ' -f1)

# A digest box copied by its Copy button, read from the X clipboard.
expect_box label1 "$md5" "the MD5 box, copied to the X clipboard, is not the MD5 of the Windows-1252 bytes"
echo "MD5 box on the X clipboard: $md5"

# --- Help > Index ----------------------------------------------------------------------------------

before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
click_at "$(design_x 110)" "$((WIN_Y + 9))" # the Help menu
sleep 0.4
xdotool key Down Down Return # About, Index
viewer=
for _ in $(seq 100); do
    viewer=$(pgrep -af 'hh\.exe' | grep -i 'sigilvault\.chm' | head -n1 || true)
    [ -n "$viewer" ] && break
    sleep 0.1
done
[ -n "$viewer" ] || fail "Help > Index started no help viewer with sigilvault.chm: $(pgrep -af '\.exe' | tr '\n' ';')"
sleep 2
after=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
new_windows=$(comm -13 <(echo "$before") <(echo "$after") | while read -r id; do
    [ "$id" != "$WINDOW" ] && xdotool getwindowname "$id" 2>/dev/null
done | paste -sd ';' -)
echo "Help > Index: Wine's viewer runs '${viewer#* }'; its windows: ${new_windows:-none}"
import -window root "$WORK/help.png" 2>/dev/null && cp "$WORK/help.png" "${TMPDIR:-/tmp}/sigilvault-windows-help.png"
# The program shows no message of its own about the help: the file was where the shortcut started it.
pkill -f 'hh\.exe' 2>/dev/null || true
sleep 0.5
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true

close_program

# --- The data file ---------------------------------------------------------------------------------

data_file="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/svdefaults.xml"
[ -f "$data_file" ] || fail "no data file in the roaming application-data folder"
"$exchange" show "$data_file" >"$WORK/records" || fail "the Linux build cannot read the data file Windows wrote"
cell() { sed -n "s/^$1: //p" "$WORK/records"; }
[ "$(grep -c '^record ' "$WORK/records")" -eq 1 ] || fail "not one record: $(cat "$WORK/records")"
[ "$(cell Program)" = "$name" ] || fail "the record's name is '$(cell Program)'"
[ "$(cell Code)" = "$line1\\r\\n$line2" ] || fail "the record's text is '$(cell Code)'"
for digest in MD5:md5sum SHA1:sha1sum SHA256:sha256sum SHA384:sha384sum SHA512:sha512sum; do
    column=${digest%%:*} tool=${digest#*:}
    expected=$("$tool" <"$WORK/code-bytes" | cut -d' ' -f1)
    [ "$(cell "$column")" = "$expected" ] || fail "$column is $(cell "$column"), not that of the Windows-1252 bytes"
done
[ "$(cell TwoMD5)" = "$(printf '%s' "$md5" | md5sum | cut -d' ' -f1)" ] || fail "2x MD5 is wrong"
echo "data file: the record with the digests of the Windows-1252 bytes"

# --- Silent uninstall ------------------------------------------------------------------------------

# _?= runs the uninstaller where it is and waits for it, rather than from a copy in the temporary folder.
"$wine" "C:\\Program Files\\Sigil Vault\\Uninstall.exe" /S '_?=C:\Program Files\Sigil Vault' \
    >"$WORK/uninstall.log" 2>&1 || fail "the silent uninstall failed: $(cat "$WORK/uninstall.log")"
for file in sigilvault.exe Qt6Core.dll sigilvault.chm platforms/qwindows.dll licenses/Qt-LGPL-3.0.txt; do
    [ ! -e "$install_dir/$file" ] || fail "still there after the uninstall: $file"
done
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there after the uninstall"
[ -f "$data_file" ] || fail "the uninstall removed the user's data file"
pass
