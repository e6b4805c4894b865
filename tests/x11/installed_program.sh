#!/usr/bin/env bash
# The installed program, as a desktop starts it. The build tree is installed into a scratch prefix;
# the desktop entry and the AppStream metainfo must pass the freedesktop and AppStream validators,
# the icons must sit in the hicolor theme at their sizes, and the help file must be a compiled
# help file holding every page. Then the program is started the way a desktop starts it, from the
# entry's Exec command in its Path folder, under an X server of its own, and Help > Index must hand
# the installed sigilvault.chm to the desktop's viewer for that type. The viewer is a stand-in,
# registered for application/vnd.ms-htmlhelp in a private XDG setup, that writes down what it was
# asked to open.
# Usage: installed_program.sh path/to/build/sigilvault   (the build tree is the executable's folder)
set -euo pipefail

source "$(dirname "$0")/harness.bash"

use_build_tree "$1" CMakeCache.txt
app_id=io.github.sigilvault.SigilVault

# --- Install and validate -------------------------------------------------------------------------

prefix="$WORK/prefix"
cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$WORK/install.log")"

share="$prefix/share"
desktop="$share/applications/$app_id.desktop"
metainfo="$share/metainfo/$app_id.metainfo.xml"
for file in "$prefix/bin/sigilvault" "$share/sigil-vault/sigilvault.chm" "$desktop" "$metainfo" \
    "$share/man/man1/sigilvault.1.gz" "$share/icons/hicolor/scalable/apps/$app_id.svg"; do
    [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
[ -x "$prefix/bin/sigilvault" ] || fail "the installed program is not executable"

desktop-file-validate "$desktop" >"$WORK/check.log" 2>&1 \
    || fail "desktop-file-validate rejects the desktop entry: $(cat "$WORK/check.log")"
appstreamcli validate --no-net "$metainfo" >"$WORK/check.log" 2>&1 \
    || fail "appstreamcli rejects the metainfo: $(cat "$WORK/check.log")"
# The whole tree: the metainfo's launchable must name the installed desktop entry.
appstreamcli validate-tree --no-net "$prefix" >"$WORK/check.log" 2>&1 \
    || fail "appstreamcli rejects the installed tree: $(cat "$WORK/check.log")"

# Each icon in the folder of its size, a PNG of exactly that size, under the program's own name.
for size in 16 24 32 48 64; do
    icon="$share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$icon" ] || fail "no ${size}-pixel icon"
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] \
        || fail "the ${size}-pixel icon is $(identify -format '%m %wx%h' "$icon")"
done
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"

# A compiled help file with its contents, index and every page.
[ "$(file --brief --mime-type "$share/sigil-vault/sigilvault.chm")" = "application/vnd.ms-htmlhelp" ] \
    || fail "sigilvault.chm is not a compiled help file"
chmls list "$share/sigil-vault/sigilvault.chm" >"$WORK/chm-contents" 2>&1
for page in index hash-screen records digests copy-and-drag custom-recipe recipe-editor data-file menus; do
    grep -q "/$page.html\$" "$WORK/chm-contents" || fail "the help file lacks $page.html"
done
grep -q '/sigilvault.hhc$' "$WORK/chm-contents" || fail "the help file has no table of contents"
# The manual page: a whole gzip stream with the sections a reader looks for.
zcat "$share/man/man1/sigilvault.1.gz" >"$WORK/sigilvault.1" || fail "the manual page is not gzip"
for section in FILES ENVIRONMENT; do
    grep -q "^\.SH $section" "$WORK/sigilvault.1" || fail "the manual page has no $section section"
done
grep -q 'XDG_CONFIG_HOME' "$WORK/sigilvault.1" || fail "the manual page does not name XDG_CONFIG_HOME"

# --- The desktop entry's command and folder ---------------------------------------------------------

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
path_line=$(sed -n 's/^Path=//p' "$desktop")
# The command without field codes, and without the quotes a blank in the prefix needs.
command=$(sed -e 's/ *%[fFuUdDnNickvm]//g' -e 's/^"\(.*\)"$/\1/' <<<"$exec_line")
[ "$command" = "$prefix/bin/sigilvault" ] || fail "Exec= is '$exec_line', not the installed program"
[ "$path_line" = "$share/sigil-vault" ] || fail "Path= is '$path_line', not the folder of the help file"

# --- Start it as the desktop does, and ask for the help --------------------------------------------

start_xvfb

# A private desktop: the stand-in viewer is the default application for compiled help files, and
# the lookup sees neither the machine's own applications and settings nor a $BROWSER.
home="$WORK/home" config="$WORK/config" data="$WORK/data" runtime="$WORK/runtime"
mkdir -p "$home" "$config" "$data/applications" "$runtime" "$WORK/no-config-dirs"
chmod 700 "$runtime"
opened="$WORK/opened"
cat >"$WORK/viewer" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$opened.part" && mv "$opened.part" "$opened"
EOF
chmod +x "$WORK/viewer"
cat >"$data/applications/sigil-test-viewer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Recording help viewer
Exec=$WORK/viewer %f
MimeType=application/vnd.ms-htmlhelp;
NoDisplay=true
EOF
cat >"$config/mimeapps.list" <<EOF
[Default Applications]
application/vnd.ms-htmlhelp=sigil-test-viewer.desktop
EOF

(
    cd "$path_line"
    exec env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
        XDG_CONFIG_HOME="$config" XDG_CONFIG_DIRS="$WORK/no-config-dirs" XDG_DATA_HOME="$data" \
        XDG_DATA_DIRS="$share" XDG_RUNTIME_DIR="$runtime" "$command"
) >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window "$WORK/app.log" "the installed program"
xdotool windowfocus --sync "$WINDOW"

# The menus have no access keys. A click on File (the left end of the menu bar) opens it; Right
# twice moves to Help; Up from there chooses its last item, Index, whichever item was chosen
# before; Return runs it.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")" # X, Y, WIDTH, HEIGHT
open_menu "$((X + 12))" "$((Y + 8))"
xdotool key --delay 80 Right Right Up Return

for _ in $(seq 150); do
    [ -f "$opened" ] && break
    sleep 0.1
done
if [ ! -f "$opened" ]; then
    echo "windows on the screen:" >&2
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        echo "  $(xdotool getwindowname "$w" 2>/dev/null)" >&2
    done
    fail "Help > Index opened nothing (program output: $(cat "$WORK/app.log"))"
fi

# xdg-open hands the viewer a path or a file URL, depending on its version.
handed=$(head -1 "$opened")
handed=${handed#file://}
[ "$(readlink -f "$handed")" = "$(readlink -f "$share/sigil-vault/sigilvault.chm")" ] \
    || fail "Help > Index opened '$handed', not the installed help file"
[ "$(wc -l <"$opened")" -eq 1 ] || fail "the viewer got more than the help file: $(cat "$opened")"

echo "PASS: installed into $prefix, validated, and Help > Index opened $handed"
