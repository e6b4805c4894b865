#!/usr/bin/env bash
# The real window as a native Wayland client (QT_QPA_PLATFORM=wayland) of a headless sway, driven
# with real keys and a real pointer through the compositor:
#  1. It comes up at the size it has under X11 (Xvfb), and after a name and a text typed and OK its
#     picture is the X11 one, at output scale 1 and at output scale 2 (where the picture, halved,
#     must match). The measure is the X11 high-DPI test's (both pictures blurred with sigma 2 pixels,
#     pixels differing by more than 20% counted), with a tighter limit, since both systems draw with
#     the same fonts at the same size: a correct window differs from X11's in no pixel at either
#     scale, the OK button alone 4 design units off to the right in about 100, and the limit is
#     0.005% of the window (25 pixels).
#  2. The MD5 Copy button's text, read back with wl-paste, is the MD5 of the typed text's
#     Windows-1252 bytes.
#  3. A still click (press and release, no move) on the input box or the MD5 box, with the left or
#     the right button, leaves the keyboard working: "Ab&1 é" typed right after lands whole in the
#     clicked box, and OK digests exactly those bytes.
#     The same when the program is busy as the user clicks (stopped while the still click, the keys
#     and OK's press reach the compositor): the keys land whole, and OK, held meanwhile, runs when it
#     is let go over it and not when the pointer leaves it first.
#  4. A text with a line feed offered by wl-copy and pasted with Ctrl+V arrives with CR LF.
#  5. A drag from the MD5 box onto the input box, and one from another program (drag_source), each
#     replace the input; OK files the dropped text.
#  6. The window's app_id names the program's desktop entry, so that a Wayland desktop shows its
#     name and icon.
#  7. Closing the window from the compositor (swaymsg kill) saves the data file; the program ends
#     with status 0.
# Usage: real_window.sh path/to/sigilvault
set -euo pipefail

source "$(dirname "$0")/harness.bash"

PROGRAM=$(readlink -f "$1")
drag_source="$(dirname "$PROGRAM")/drag_source"
[ -x "$drag_source" ] || fail "no drag source at $drag_source"
started=$SECONDS

name='Mail server'
text='Tr0ub4dor&3'
# The places of the name box, the input box and OK, as the harnesses measure them.
name_x() { design_x 250; }
name_y() { box_y comboBox1; }

# The same steps on either system, by its own click and typing: name, text, OK.
fill_in() {
    local click=$1 type=$2
    "$click" "$(name_x)" "$(name_y)"
    "$type" "$name"
    "$click" "$(box_x)" "$(box_y textBox1)"
    "$type" "$text"
    "$click" "$(ok_x)" "$(buttons_y)"
}

# --- The reference: the window under X11 -----------------------------------------------------------
# The X server hands the program its events in order: a key typed after a click reaches it after
# the click. A click holds the button for a moment, as a hand does.
x11_click() {
    xdotool mousemove "$1" "$2"
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
x11_type() { xdotool type --delay 25 -- "$1"; }
x11_capture_settled() {
    local previous="$WORK/previous.png" _
    xdotool mousemove 1279 1023
    import -window "$WINDOW" "$previous"
    for _ in $(seq 40); do
        sleep 0.25
        import -window "$WINDOW" "$1"
        [ "$(compare -metric AE "$previous" "$1" null: 2>&1)" = "0" ] && return 0
        cp "$1" "$previous"
    done
    fail "the X11 window kept changing; no settled picture"
}

require_tools Xvfb xdotool import convert compare
start_xvfb
mkdir -p "$WORK/x11-config"
XDG_CONFIG_HOME="$WORK/x11-config" QT_QPA_PLATFORM=xcb "$PROGRAM" >"$WORK/x11.log" 2>&1 &
APP_PID=$!
wait_for_window "$WORK/x11.log" "the program under X11" 20
xdotool windowfocus --sync "$WINDOW" || fail "cannot focus the X11 window"
measure_layout
x11_width=$WIDTH
x11_height=$HEIGHT
fill_in x11_click x11_type
x11_capture_settled "$WORK/x11.png"
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=
echo "X11: the window is $x11_width x $x11_height"

# The Wayland window's picture (at output scale k, k times as large) against X11's.
compare_with_x11() {
    local picture=$1 k=$2
    convert "$WORK/x11.png" -blur 0x2 "$WORK/one.png"
    convert "$picture" -filter box -resize "$((100 / k))%" -blur 0x2 "$WORK/other.png"
    local differing pixels=$((x11_width * x11_height))
    differing=$(compare -metric AE -fuzz 20% "$WORK/one.png" "$WORK/other.png" "$WORK/difference-$k.png" 2>&1 || true)
    local limit=$((pixels * 5 / 100000))
    echo "scale $k: pixels that differ from X11: $differing of $pixels (limit $limit)"
    [[ "$differing" =~ ^[0-9]+$ ]] || fail "compare gave no count: $differing"
    if [ "$differing" -gt "$limit" ]; then
        local keep="${TMPDIR:-/tmp}/sigilvault-wayland-pictures"
        mkdir -p "$keep"
        cp "$WORK/x11.png" "$picture" "$WORK/difference-$k.png" "$keep/"
        fail "at output scale $k the window's picture differs from X11's (pictures kept in $keep)"
    fi
}

# A run on Wayland at output scale k: the window's size, then the picture after the same steps.
size_and_picture() {
    local k=$1
    start_sway "$k"
    start_wayland_program
    echo "Wayland at output scale $k: the window is $WIDTH x $HEIGHT"
    # The compositor finds the desktop entry, its name and its icon, by the window's app_id.
    [ "$APP_ID" = io.github.sigilvault.SigilVault ] ||
        fail "the window's app_id is '$APP_ID', not the desktop entry's name io.github.sigilvault.SigilVault"
    [ "$WIDTH" -eq "$x11_width" ] && [ "$HEIGHT" -eq "$x11_height" ] ||
        fail "at output scale $k the window is $WIDTH x $HEIGHT, not $x11_width x $x11_height as under X11"
    fill_in click_at type_text
    capture_settled_window "$WORK/wayland-$k.png"
    [ "$(identify -format '%w %h' "$WORK/wayland-$k.png")" = "$((k * WIDTH)) $((k * HEIGHT))" ] ||
        fail "at output scale $k the capture is not $k times the window's size"
    compare_with_x11 "$WORK/wayland-$k.png" "$k"
    # SIGIL_WAYLAND_KEEP=<folder> keeps the pictures for a look.
    if [ -n "${SIGIL_WAYLAND_KEEP:-}" ]; then
        mkdir -p "$SIGIL_WAYLAND_KEEP"
        cp "$WORK/x11.png" "$WORK/wayland-$k.png" "$SIGIL_WAYLAND_KEEP/"
    fi
}

# The Windows-1252 bytes of a text (é is the byte E9).
cp1252_md5() { printf '%s' "$1" | iconv -f UTF-8 -t WINDOWS-1252 | md5sum | cut -d' ' -f1; }

# --- Output scale 2 --------------------------------------------------------------------------------
size_and_picture 2
stop_sway

# --- Output scale 1, then the behaviour --------------------------------------------------------------
size_and_picture 1
expect_box label1 "$(cp1252_md5 "$text")" "the MD5 box after typing and OK"

# Still clicks: the press starts a drag of the box's own text, which the release drops back onto it.
# The keys typed right after, with the pointer where it was, must all arrive in the clicked box.
typed='Ab&1 é'
md5_typed=$(cp1252_md5 "$typed")
for round in "textBox1 1" "label1 1" "textBox1 3" "label1 3"; do
    read -r box button <<<"$round"
    click_at "$(clear_x)" "$(buttons_y)"
    if [ "$box" = label1 ]; then
        click_at "$(box_x)" "$(box_y textBox1)"
        type_text "$typed"
    fi
    input move "$(box_x)" "$(box_y "$box")"
    still_click "$button"
    type_text "$typed"
    if [ "$box" = label1 ]; then
        expect_box label1 "$typed" "the keys typed after a still click (button $button) on the MD5 box"
    fi
    click_at "$(ok_x)" "$(buttons_y)"
    expect_box label1 "$md5_typed" "OK after a still click (button $button) on $box and '$typed' typed"
done

# The same from a program that was busy as the user clicked: stopped while the still click, the keys
# and OK's press reach the compositor, it gets them all at once and handles the box's press with the
# rest already waiting. OK is held until the keys show, then let go over OK or off it.
for release in "over OK" "off OK"; do
    click_at "$(clear_x)" "$(buttons_y)"
    input move "$(box_x)" "$(box_y textBox1)"
    kill -STOP "$APP_PID"
    still_click 1
    type_text "$typed"
    input move "$(ok_x)" "$(buttons_y)"
    input down 1
    kill -CONT "$APP_PID"
    wait_for_text_on textBox1
    expected=$md5_typed
    if [ "$release" = "off OK" ]; then
        # Onto the name box's caption, where a release does nothing.
        input move "$(design_x 30)" "$(name_y)"
        expected=
    fi
    input up 1
    expect_box textBox1 "$typed" "the keys typed after a still click on the input box of a busy program"
    expect_box label1 "$expected" "OK pressed after them and let go $release (MD5 box)"
done

# Another client's text with a line feed, pasted with Ctrl+V: the input box holds CR LF.
click_at "$(clear_x)" "$(buttons_y)"
offer_clipboard $'first line\nsecond line'
click_at "$(box_x)" "$(box_y textBox1)"
key ctrl+v
expect_box textBox1 $'first line\r\nsecond line' "the pasted text in the input box"

# A drag from the MD5 box onto the input box.
click_at "$(ok_x)" "$(buttons_y)"
md5_pasted=$(cp1252_md5 $'first line\r\nsecond line')
expect_box label1 "$md5_pasted" "OK after the paste"
drag_from_to "$(box_x)" "$(box_y label1)" "$(box_x)" "$(box_y textBox1)"
expect_box textBox1 "$md5_pasted" "the MD5 text dragged onto the input box"
expect_box label1 "" "the drop onto the input box did not empty the MD5 box"

# A drag from another program onto the input box, then OK files the dropped text under a new name.
click_at "$(name_x)" "$(name_y)"
key ctrl+a
type_text 'Dropped'
dropped='dropped from another program'
program_x=$WIN_X program_y=$WIN_Y program_width=$WIDTH program_height=$HEIGHT
source_x=$((program_x + program_width + 20))
press_x=$((source_x + 100)) press_y=$((program_y + 60))
# The screen where the drag will start, before the other program's window is there.
backdrop=$(colour_at "$press_x" "$press_y")
"$drag_source" "$dropped" 0 0 >"$WORK/source.log" 2>&1 &
source_pid=$!
HELPER_PIDS+=("$source_pid")
wait_for_wayland_window "$source_pid" "drag source" "$WORK/source.log"
# Beside the program's window, not over it.
swaymsg "[pid=$source_pid] move absolute position $source_x $program_y" >/dev/null
# sway lists a window before it has drawn it, and takes a press on a window that shows nothing yet
# for a press on its title bar, which moves the window instead of reaching the program: the drag
# starts once the window shows where it is pressed.
for _ in $(seq 100); do
    read -r _ x _ <<<"$(sway_windows | awk -v p="$source_pid" '$1 == p')"
    [ "${x:-}" = "$source_x" ] && [ "$(colour_at "$press_x" "$press_y")" != "$backdrop" ] && break
    sleep 0.1
done
[ "$(colour_at "$press_x" "$press_y")" != "$backdrop" ] || fail "the drag source's window did not show beside the program's"
WIN_X=$program_x WIN_Y=$program_y WIDTH=$program_width HEIGHT=$program_height
drag_from_to "$press_x" "$press_y" "$(box_x)" "$(box_y textBox1)"
expect_box textBox1 "$dropped" "the text dragged in from another program"
click_at "$(ok_x)" "$(buttons_y)"
expect_box label1 "$(cp1252_md5 "$dropped")" "OK after the drop from another program"

# Closed from the compositor, as a desktop's close button or keyboard shortcut does.
swaymsg "[pid=$APP_PID] kill" >/dev/null || fail "swaymsg could not close the window"
for _ in $(seq 300); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end when the compositor closed its window"
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$WORK/app.log")"
saved="$XDG_CONFIG_HOME/svdefaults.xml"
[ -f "$saved" ] || fail "closing the window wrote no data file"
grep -q "<Program>Dropped</Program>" "$saved" || fail "no record was filed under the typed name"
grep -q "<Code>$dropped</Code>" "$saved" ||
    fail "OK did not file the dropped text: $(grep -o '<Code>[^<]*</Code>' "$saved" | tr '\n' ' ')"

echo "the Wayland test took $((SECONDS - started)) s"
pass
