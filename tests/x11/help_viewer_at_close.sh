#!/usr/bin/env bash
# Help > Index, then the window closed while the desktop's opener (xdg-open) still runs: it waits
# for the viewer it started, as it does on a desktop it does not recognise. Two rounds:
#   1. the viewer stays open; File > Exit saves, the program ends with status 0 and shows nothing
#      more, and the viewer is still open afterwards (it is the user's window);
#   2. the close asks first (another program changed the data file), and while it asks the opener
#      fails: no word about the help comes on top of the question; Overwrite and Close saves, and
#      the program ends with status 0, having shown nothing else.
source "$(dirname "$0")/harness.bash"
binary=$(readlink -f "$1")
require_tools Xvfb xdotool xclip import convert xdg-open
[ -x "$binary" ] || fail "no program at '$binary'"
start_xvfb

# A private desktop: the stand-in viewer is the default application for compiled help files, and
# the lookup sees neither the machine's own applications and settings nor a web browser.
program="$WORK/program" data="$WORK/data" bin="$WORK/bin"
mkdir -p "$program" "$data/applications" "$bin" "$WORK/config" "$WORK/runtime" "$WORK/no-dirs"
chmod 700 "$WORK/runtime"
# The start of a Compiled HTML Help file: enough for the desktop to know the type.
printf 'ITSF\003\000\000\000\140\000\000\000\001\000\000\000' >"$program/sigilvault.chm"
# The viewer notes its process and stays open until the test releases it; then it ends as the
# round says: "ok" or "fail". A round that never releases it shows as a failure after a minute.
cat >"$bin/viewer" <<EOF
#!/bin/sh
echo \$\$ >"$WORK/viewer-pid.part" && mv "$WORK/viewer-pid.part" "$WORK/viewer-pid"
i=0
while [ ! -e "$WORK/release" ] && [ \$i -lt 600 ]; do sleep 0.1; i=\$((i + 1)); done
touch "$WORK/viewer-ended"
[ "\$(cat "$WORK/release" 2>/dev/null)" = ok ]
EOF
# The desktop's opener, wrapped to note its exit status when it ends. Whether a viewer that fails
# makes xdg-open fail depends on its version (1.1 does, 1.2 does not), so a round that wants the
# opener to fail says so itself.
cat >"$bin/xdg-open" <<EOF
#!/bin/sh
'$(command -v xdg-open)' "\$@"
status=\$?
[ -e "$WORK/opener-fails" ] && status=4
echo \$status >"$WORK/opener-status.part" && mv "$WORK/opener-status.part" "$WORK/opener-status"
exit \$status
EOF
chmod +x "$bin/viewer" "$bin/xdg-open"
cat >"$data/applications/sigil-test-viewer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Help viewer that stays open
Exec=$bin/viewer %f
MimeType=application/vnd.ms-htmlhelp;
NoDisplay=true
EOF
printf '[Default Applications]\napplication/vnd.ms-htmlhelp=sigil-test-viewer.desktop\n' \
    >"$data/applications/mimeapps.list"
export PATH="$bin:$PATH" XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    XDG_DATA_HOME="$data" XDG_DATA_DIRS="$WORK/no-dirs" XDG_CONFIG_DIRS="$WORK/no-dirs" BROWSER=false
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID
datafile="$XDG_CONFIG_HOME/svdefaults.xml"

# Starts the program in the folder of the help file, as its desktop entry does.
start_in_program_folder() {
    rm -f "$WORK/release" "$WORK/viewer-pid" "$WORK/viewer-ended" "$WORK/opener-status" "$WORK/opener-fails"
    (cd "$program" && exec "$binary") >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_for_window "$WORK/app.log" "the program" 20
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the window"
    measure_layout
}

file_record() {
    click_box comboBox1
    type_text "$1"
    click_box textBox1
    type_text "$2"
    click_ok
}

# Help > Index through the menus (Right twice from File reaches Help; Up chooses its last item,
# Index), then waits until the viewer is open.
open_help() {
    open_menu "$((WIN_X + 20))"
    xdotool key --delay 80 Right Right Up Return
    for _ in $(seq 300); do
        [ -f "$WORK/viewer-pid" ] && return 0
        sleep 0.1
    done
    fail "Help > Index opened no viewer (program output: $(cat "$WORK/app.log"))"
}

# The names of the windows the program shows other than its main window, one a line.
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        [ "$w" = "$WINDOW" ] || xdotool getwindowname "$w" 2>/dev/null || echo "(window $w)"
    done
}

# Waits for the program to end after its close was asked for (a minute at most), failing if it shows
# a window once its main window has gone; then checks that it ended with status 0.
expect_quiet_end() {
    local shown
    for _ in $(seq 600); do
        kill -0 "$APP_PID" 2>/dev/null || break
        if ! xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -qx "$WINDOW"; then
            shown=$(other_windows)
            [ -z "$shown" ] || fail "a window appeared after the close: $shown (program output: $(cat "$WORK/app.log"))"
        fi
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after its close (program output: $(cat "$WORK/app.log"))"
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    [ "$status" -eq 0 ] || fail "the program ended with status $status (program output: $(cat "$WORK/app.log"))"
}

# --- 1. The viewer stays open while the window closes -------------------------------------------

start_in_program_folder
file_record 'Viewer open' 'kept'
open_help
viewer_pid=$(cat "$WORK/viewer-pid")
open_menu "$((WIN_X + 20))"
xdotool key Down Return # File > Exit
expect_quiet_end
grep -q '<Program>Viewer open</Program>' "$datafile" || fail "closing with the help open did not save the record"
kill -0 "$viewer_pid" 2>/dev/null || fail "closing the window closed the help viewer"
[ -e "$WORK/viewer-ended" ] && fail "the help viewer ended with the window"
echo ok >"$WORK/release"
for _ in $(seq 100); do
    [ -e "$WORK/opener-status" ] && break
    sleep 0.1
done
[ "$(cat "$WORK/opener-status" 2>/dev/null)" = 0 ] || fail "the desktop's opener did not end well once its viewer closed"

# --- 2. The opener fails while the close asks ---------------------------------------------------

start_in_program_folder
file_record 'Asked' 'overwrite'
open_help
# Another program writes the data file, so that closing asks before writing over it.
printf '<?xml version="1.0" standalone="yes"?>\n<NewDataSet />\n' >"$datafile"
close_expecting_question "the program closed without asking" "closing over a changed data file did not ask"
question=$DIALOG
touch "$WORK/opener-fails"
echo fail >"$WORK/release"
for _ in $(seq 300); do
    [ -e "$WORK/opener-status" ] && break
    sleep 0.1
done
[ -e "$WORK/opener-status" ] || fail "the desktop's opener did not end"
# The window hears of the opener's end at once; a message would be on the screen within a second or
# two on any machine. Only the question may stand there.
for _ in $(seq 30); do
    [ "$(other_windows | grep -c .)" -le 1 ] || fail "a message came on top of the question: $(other_windows)"
    sleep 0.1
done
xdotool windowfocus --sync "$question" 2>/dev/null || fail "cannot focus the question"
# Keep Window Open is the default; Tab moves to the other answer, Overwrite and Close.
xdotool key Tab space
expect_quiet_end
grep -q '<Program>Asked</Program>' "$datafile" || fail "Overwrite and Close did not save the record"
pass
