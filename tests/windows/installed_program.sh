#!/usr/bin/env bash
# The Windows installer and the installed program in a real window. A fresh Wine prefix gets a
# silent install (/S); the program is started from the Start-menu shortcut the installer made (so in
# the shortcut's working folder) under an X server of its own; a name and a text with accented letters
# and a line break are typed with real keys, OK is clicked and the window closed with File > Exit. The
# data file in the Wine user's roaming application-data folder must then hold the record, with the
# digests of the text's Windows-1252 bytes (read by the Linux build: the file goes between the
# systems); a press on a box released while the program was busy must leave every box as it was, and a
# drag while it is free must drop; a digest box copied with its Copy button must reach the X clipboard; Help > Index must
# hand the installed help file to Wine's viewer. Last, the silent uninstall removes the program and
# leaves the data file.
# Usage: installed_program.sh SigilVault-<version>-win64.exe <Linux data_file_exchange>
set -euo pipefail

source "$(dirname "$0")/../x11/harness.bash"

installer=$(readlink -f "$1")
exchange=$2
require_tools Xvfb xdotool xclip import convert iconv file python3 md5sum sha1sum sha256sum sha384sum sha512sum
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || fail "wine64 is not installed"
[ -f "$installer" ] || fail "no installer at '$1'"

# No .NET, and no desktop entries written for the shortcuts into the real user's folders.
export WINEPREFIX="$WORK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;winemenubuilder.exe=d" LANG=en_US.UTF-8
# The program must find everything it needs in its own folder: nothing of the build on the path.
unset WINEPATH

start_xvfb
# Wine reads the keyboard layout once, when it starts, and misses xdotool's changes to the map
# (xdotool types a character it finds on no key by mapping a spare key for a moment): the accented
# letters are typed on a layout that has them, the French one.
require_tools setxkbmap
setxkbmap fr || fail "setxkbmap cannot choose the French layout"
"$wine" wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "wineboot failed: $(cat "$WORK/wineboot.log")"

# --- Silent install --------------------------------------------------------------------------------

"$wine" "$installer" /S >"$WORK/install.log" 2>&1 || fail "the silent install failed: $(cat "$WORK/install.log")"
install_dir="$WINEPREFIX/drive_c/Program Files/Sigil Vault"
for file in sigilvault.exe sigilvault.chm Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libcrypto-3-x64.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
    styles/qmodernwindowsstyle.dll imageformats/qgif.dll imageformats/qico.dll LICENSE.txt \
    licenses/Qt-LGPL-3.0.txt licenses/OpenSSL-Apache-2.0.txt licenses/pugixml-MIT.txt \
    licenses/mingw-w64-runtime.txt licenses/gcc-runtime.txt licenses/VERSIONS.txt Uninstall.exe; do
    [ -f "$install_dir/$file" ] || fail "not installed: $file"
done
# The list of bundled libraries names the versions of the DLLs installed: each DLL's own version
# resource says which it is.
python3 - "$install_dir" <<'PYTHON' || fail "licenses/VERSIONS.txt does not name the installed libraries' versions"
import re, sys
folder = sys.argv[1]
listed = open(folder + "/licenses/VERSIONS.txt", encoding="utf-8").read()
for library, dll in (("Qt", "Qt6Core.dll"), ("OpenSSL", "libcrypto-3-x64.dll")):
    data = open(folder + "/" + dll, "rb").read()
    # The fixed part of the version resource follows its key, VS_VERSION_INFO in UTF-16, padded to
    # four bytes; it starts with the signature 0xFEEF04BD, then the structure's version, then the file
    # version as two double words: major << 16 | minor, then patch << 16 | build.
    start = data.find(b"\xbd\x04\xef\xfe")
    if start < 0:
        sys.exit(f"{dll} has no version resource")
    ms, ls = int.from_bytes(data[start + 8:start + 12], "little"), int.from_bytes(data[start + 12:start + 16], "little")
    version = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}"
    line = re.search(rf"^{library} (\S+) ", listed, re.M)
    if not line or line.group(1) != version:
        sys.exit(f"{dll} is {library} {version}; VERSIONS.txt says {line.group(1) if line else 'nothing'}")
    print(f"{dll}: {library} {version}, as VERSIONS.txt says")
PYTHON
# The tests' own pieces stay out of the installer.
for file in Qt6Test.dll platforms/qoffscreen.dll; do
    [ ! -e "$install_dir/$file" ] || fail "installed, but only the tests need it: $file"
done
# A windowed program (no console opens beside it), whose file carries the padlock: every picture of
# ui/assets/padlock.ico is in its resources.
file -b "$install_dir/sigilvault.exe" | grep -Eq '^PE32\+ executable .*\(GUI\),? x86-64' \
    || fail "sigilvault.exe is not a 64-bit windowed program: $(file -b "$install_dir/sigilvault.exe")"
python3 - "$(dirname "$0")/../../ui/assets/padlock.ico" "$install_dir/sigilvault.exe" <<'PYTHON' \
    || fail "the program file does not carry the padlock icon"
import struct, sys
icon, program = (open(name, "rb").read() for name in sys.argv[1:3])
count = struct.unpack_from("<H", icon, 4)[0]
for entry in range(count):
    size, offset = struct.unpack_from("<II", icon, 6 + 16 * entry + 8)
    if icon[offset:offset + size] not in program:
        sys.exit(1)
PYTHON
# What the installer wrote in the registry, and the uninstaller must take away again.
vendor_key='HKLM\Software\The Sigil Vault developers'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sigil Vault'
for key in "$vendor_key\Sigil Vault" "$uninstall_key"; do
    "$wine" reg query "$key" >/dev/null 2>&1 || fail "the installer wrote no registry key $key"
done
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Sigil Vault.lnk' -path '*Start Menu*' | head -n1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
echo "installed in C:\\Program Files\\Sigil Vault; shortcut: ${shortcut#"$WINEPREFIX/drive_c/"}"

# --- Start it from the shortcut ----------------------------------------------------------------------

# The shortcut names the program and, as its working folder, the installation folder, where Help >
# Index looks for the help file.
python3 - "$shortcut" >"$WORK/shortcut" <<'PYTHON' || fail "cannot read the shortcut"
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 20)[0]
at = 76
if flags & 0x1:  # an item id list
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = ""
if flags & 0x2:  # link info, with the target's local path
    info = at
    target = data[info + struct.unpack_from("<I", data, info + 16)[0]:].split(b"\0")[0].decode("cp1252")
    at += struct.unpack_from("<I", data, at)[0]
strings = {}
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        at += 2
        width = 2 if flags & 0x80 else 1
        strings[name] = data[at:at + width * count].decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
        at += width * count
print(target)
print(strings.get("folder", ""))
PYTHON
[ "$(sed -n 1p "$WORK/shortcut")" = 'C:\Program Files\Sigil Vault\sigilvault.exe' ] \
    || fail "the shortcut starts '$(sed -n 1p "$WORK/shortcut")'"
[ "$(sed -n 2p "$WORK/shortcut")" = 'C:\Program Files\Sigil Vault' ] \
    || fail "the shortcut's working folder is '$(sed -n 2p "$WORK/shortcut")', not the installation folder"

# Opened as Explorer opens it: start hands the shortcut to the shell, which starts the program in
# the shortcut's working folder. start does not wait for a program behind a shortcut: the program's
# own process is the one followed.
shortcut_windows="C:\\${shortcut#"$WINEPREFIX/drive_c/"}"
shortcut_windows=${shortcut_windows//\//\\}
"$wine" start "$shortcut_windows" >"$WORK/app.log" 2>&1 || fail "start could not open the shortcut: $(cat "$WORK/app.log")"
for _ in $(seq 300); do
    APP_PID=$(pgrep -f 'Sigil Vault\\sigilvault\.exe' | head -n1 || true)
    [ -n "$APP_PID" ] && break
    sleep 0.1
done
[ -n "$APP_PID" ] || fail "the shortcut started no program"
wait_for_window "$WORK/app.log" "the program started from its shortcut" 60
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the window"
measure_layout

# xdotool reads the text as UTF-8 only in a UTF-8 locale (C.UTF-8 is always there).
type_text() {
    LC_ALL=C.UTF-8 xdotool type --delay 25 -- "$1"
    sleep 0.3
}

name="crème glacée"
line1="déjà vu, ça"
line2="où est le café à €"
click_at "$(box_x)" "$(box_y comboBox1)"
type_text "$name"

# A still click (press and release without moving) on a box drags its text at once, and the drag ends
# with the release: the keys typed right after it, the pointer left where it is, arrive exactly as
# typed, whichever button made the click, and OK answers the next click.
typed='Ab&1 é'
typed_md5=$(printf '%s' "$typed" | iconv -f UTF-8 -t CP1252 | md5sum | cut -d' ' -f1)
for button in 1 3 2; do
    click_box textBox1 "$button"
    xdotool key ctrl+a
    type_text "$typed"
    click_ok
    expect_box label1 "$typed_md5" "after a still click with button $button on the input box, the typed text was not '$typed'"
done
# On the MD5 box, the keys land after its text, where its caret was.
click_box label1
type_text "$typed"
expect_box label1 "$typed_md5$typed" "after a still click on the MD5 box, the typed text did not arrive as typed"
echo "a still click with each button, then '$typed' typed: arrived exactly"

# --- A press released while the window is busy -------------------------------------------------------

# A press on a box starts its drag when the program gets to the press. After a busy moment (a long OK,
# a save) what the hand did meanwhile already waits behind it: here the pointer moved onto another box
# and the button came up there. The drag must then end at once and drop nothing. Busy is staged by
# stopping the program's process while the button goes down, the pointer moves and the button comes
# up, then letting it go on: it finds all of them waiting.

# The name box's text, selected and copied with the keyboard (it has no Copy button).
read_name_box() {
    local sentinel="sentinel: the name box was not copied" i
    offer_clipboard "$sentinel"
    click_at "$(box_x)" "$(box_y comboBox1)"
    xdotool key ctrl+a ctrl+c
    for i in $(seq 30); do
        read_clipboard "$1"
        [ "$(cat "$1")" != "$sentinel" ] && return
        sleep 0.1
    done
}

every_box=(comboBox1 textBox1 label1 textBox2 textBox3 textBox4 textBox5 textBox6 textBox7)
read_every_box() {
    local folder=$1 box
    mkdir -p "$folder"
    read_name_box "$folder/comboBox1"
    for box in "${every_box[@]:1}"; do
        read_box "$box" "$folder/$box"
    done
}

# The program stopped, presses the left button on one box, moves the pointer onto another box and
# releases the button there.
press_while_busy() {
    local from=$1 to=$2 x
    x=$(box_x)
    xdotool mousemove "$x" "$(box_y "$from")"
    sleep 0.3
    kill -STOP "$APP_PID"
    xdotool mousedown 1 mousemove "$x" "$(box_y "$to")" mouseup 1 || true
    kill -CONT "$APP_PID"
    sleep 1
}

read_every_box "$WORK/before-busy"
# the box pressed, the box released over
while read -r from to; do
    press_while_busy "$from" "$to"
    read_every_box "$WORK/after-busy"
    for box in "${every_box[@]}"; do
        cmp -s "$WORK/before-busy/$box" "$WORK/after-busy/$box" ||
            fail "a press on $from released over $to while the program was busy" \
                "changed $box from '$(cat "$WORK/before-busy/$box")' to '$(cat "$WORK/after-busy/$box")'"
    done
done <<'CASES'
label1 textBox1
textBox1 comboBox1
CASES
echo "a press released while the program was busy, the pointer then on another box: every box as it was"

# A drag made while the program is free still drops, whichever button makes it: the move that starts
# it says which button is held. The MD5 box's text goes to the input box (which empties the digest
# boxes), and from there back to the MD5 box.
dragged=$(cat "$WORK/before-busy/label1")
x=$(box_x)
while read -r button from to; do
    xdotool mousemove "$x" "$(box_y "$from")"
    sleep 0.1
    xdotool mousedown "$button"
    sleep 0.3
    for step in $(seq 1 12); do
        xdotool mousemove "$((x + step))" "$(($(box_y "$from") + ($(box_y "$to") - $(box_y "$from")) * step / 12))"
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup "$button"
    sleep 0.5
    expect_box "$to" "$dragged" "a drag with button $button from $from onto $to dropped nothing"
done <<'CASES'
1 label1 textBox1
3 textBox1 label1
CASES
echo "a drag with either button from one box onto another dropped its text"

# The bytes the digests are taken over: Windows-1252, with the typed line break as CR LF.
printf '%s\r\n%s' "$line1" "$line2" | iconv -f UTF-8 -t CP1252 >"$WORK/code-bytes" \
    || fail "iconv cannot write the text in Windows-1252"
md5=$(md5sum <"$WORK/code-bytes" | cut -d' ' -f1)

# The text is pasted from another X client, its line break as the LF of a Linux text. Wine takes a
# new X clipboard over a moment after it changed: until the paste gives the text, it is tried again.
for _ in $(seq 30); do
    offer_clipboard "$line1"$'\n'"$line2"
    click_box textBox1
    xdotool key ctrl+a ctrl+v
    click_ok
    read_box label1 "$WORK/pasted-md5"
    [ "$(cat "$WORK/pasted-md5")" = "$md5" ] && break
    sleep 0.5
done

# A digest box copied by its Copy button, read from the X clipboard.
expect_box label1 "$md5" "the MD5 box, copied to the X clipboard, is not the MD5 of the Windows-1252 bytes"
echo "MD5 box on the X clipboard: $md5"

# --- Help > Index ----------------------------------------------------------------------------------

before=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
help_x=$(menu_title_x 3) # the Help menu
open_menu "$help_x"
xdotool key Down Down Return # About, Index
# A deadline a loaded machine meets: Wine starts its viewer within a few seconds.
viewer=
for _ in $(seq 600); do
    viewer=$(pgrep -af 'hh\.exe' | grep -i 'sigilvault\.chm' | head -n1 || true)
    [ -n "$viewer" ] && break
    sleep 0.1
done
[ -n "$viewer" ] || fail "Help > Index started no help viewer with sigilvault.chm: $(pgrep -af '\.exe' | tr '\n' ';')"
# The viewer's windows, for the log: those that came up since the menu was opened.
new_windows=
for _ in $(seq 100); do
    after=$(xdotool search --onlyvisible --name '.' 2>/dev/null | sort)
    new_windows=$(comm -13 <(echo "$before") <(echo "$after") | while read -r id; do
        [ "$id" != "$WINDOW" ] && xdotool getwindowname "$id" 2>/dev/null
    done | paste -sd ';' -)
    [ -n "$new_windows" ] && break
    sleep 0.2
done
echo "Help > Index: Wine's viewer runs '${viewer#* }'; its windows: ${new_windows:-none}"
import -window root "$WORK/help.png" 2>/dev/null && cp "$WORK/help.png" "${TMPDIR:-/tmp}/sigilvault-windows-help.png"
# The program shows no message of its own about the help: the file was where the shortcut started it.
pkill -f 'hh\.exe' 2>/dev/null || true
for _ in $(seq 100); do
    pgrep -f 'hh\.exe' >/dev/null || break
    sleep 0.1
done
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true

# File > Exit, which saves the store; the program is not a child of this script, so its end is
# watched for.
open_menu "$((WIN_X + 20))"
xdotool key Down Return
for _ in $(seq 600); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after File > Exit"
APP_PID=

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

# The uninstaller copies itself to the temporary folder and goes on from there, so its end is watched
# for: the installation folder goes away. (Its in-place form, _?=, takes no path with blanks in it,
# and Wine quotes such an argument.)
"$wine" "C:\\Program Files\\Sigil Vault\\Uninstall.exe" /S >"$WORK/uninstall.log" 2>&1 || true
for _ in $(seq 120); do
    [ -e "$install_dir/Uninstall.exe" ] || break
    sleep 0.5
done
[ ! -e "$install_dir/Uninstall.exe" ] || fail "the silent uninstall left the uninstaller: $(cat "$WORK/uninstall.log")"
for file in sigilvault.exe Qt6Core.dll sigilvault.chm platforms/qwindows.dll licenses/Qt-LGPL-3.0.txt; do
    [ ! -e "$install_dir/$file" ] || fail "still there after the uninstall: $file"
done
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there after the uninstall"
# The registry goes last: its keys are watched for too.
for key in "$vendor_key" "$uninstall_key"; do
    for _ in $(seq 60); do
        "$wine" reg query "$key" >/dev/null 2>&1 || continue 2
        sleep 0.5
    done
    fail "the uninstall left the registry key $key"
done
[ -f "$data_file" ] || fail "the uninstall removed the user's data file"
pass
