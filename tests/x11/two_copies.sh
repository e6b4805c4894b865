#!/usr/bin/env bash
# Two copies of the program on one X display and one data folder. B starts first and files a
# record; A starts, files another and closes, which writes A's record to the data file. When B
# closes, it must not write its older store over A's without asking: it asks, in one dialog that
# says what happened; keeping the window open (the default, taken with Return) leaves A's file byte
# for byte, and Discard Changes in B then shows A's record. B's next close asks nothing more.
source "$(dirname "$0")/harness.bash"
start_program "$1"
B_PID=$APP_PID
B_WINDOW=$WINDOW
data="$XDG_CONFIG_HOME/svdefaults.xml"

# Discard Changes stands above the name box, at 304 to 408 across and 8 to 31 down (design units);
# the input box starts 80 down.
discard_x() { design_x 356; }
discard_y() { awk -v t="${BOX_TOP[textBox1]}" -v s="$SCALE_Y" 'BEGIN { printf "%d", t - 60 * s }'; }

file_record() {
    click_box comboBox1
    xdotool key ctrl+a
    type_text "$1"
    click_box textBox1
    type_text "$2"
    click_ok
}

use_window() {
    APP_PID=$1
    WINDOW=$2
    xdotool windowraise "$WINDOW" 2>/dev/null
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the window of $3"
    # Both windows stand at the same place at the same size, so one layout serves both; it is
    # measured on a window whose boxes are still empty.
    [ "$(xdotool getwindowgeometry "$WINDOW" | tail -n +2)" = "$(xdotool getwindowgeometry "$B_WINDOW" | tail -n +2)" ] ||
        fail "the windows of the two copies do not stand at the same place"
}

file_record 'From B' 'b code'

# A: the second copy, on the same folder, mapped over B.
QT_QPA_PLATFORM=xcb "$1" >"$WORK/a.log" 2>&1 &
A_PID=$!
HELPER_PIDS+=("$A_PID")
A_WINDOW=
for _ in $(seq 200); do
    A_WINDOW=$(xdotool search --all --onlyvisible --pid "$A_PID" --name '^Sigil Vault$' 2>/dev/null | head -n1 || true)
    [ -n "$A_WINDOW" ] && break
    kill -0 "$A_PID" 2>/dev/null || fail "copy A ended: $(cat "$WORK/a.log")"
    sleep 0.1
done
[ -n "$A_WINDOW" ] || fail "copy A showed no window"
use_window "$A_PID" "$A_WINDOW" "copy A"
measure_layout
file_record 'From A' 'a code'
close_program
[ -f "$data" ] || fail "closing A wrote no data file"
grep -q '<Program>From A</Program>' "$data" || fail "A's record is not in the data file"
cp "$data" "$WORK/after-a.xml"

# B closes: it must ask instead of writing.
use_window "$B_PID" "$B_WINDOW" "copy B"
close_expecting_question "B closed without asking and wrote over A's file" "B showed no question when closing"
dialog=$DIALOG
[ "$(xdotool search --onlyvisible --pid "$B_PID" | grep -c .)" -eq 2 ] || fail "B showed more than one dialog"
cmp -s "$data" "$WORK/after-a.xml" || fail "the data file changed while B was asking"

# The question is a window of B's own, over B's window. (Its texts and buttons are checked offscreen.)
xdotool windowfocus --sync "$dialog" 2>/dev/null || fail "cannot focus the dialog"

# Return takes the default: keep the window open.
xdotool key Return
sleep 1
kill -0 "$B_PID" 2>/dev/null || fail "Return closed B instead of keeping the window open"
[ "$(xdotool search --onlyvisible --pid "$B_PID" | grep -c .)" -eq 1 ] || fail "the dialog is still open"
cmp -s "$data" "$WORK/after-a.xml" || fail "keeping the window open changed A's data file"

# Discard Changes loads A's records into B.
use_window "$B_PID" "$B_WINDOW" "copy B"
click_at "$(discard_x)" "$(discard_y)"
click_box comboBox1
xdotool key ctrl+a
type_text 'From A'
expect_box textBox1 'a code' "after Discard Changes, B does not show A's record"

# Now B holds what the file holds: closing asks nothing and writes it.
close_program
grep -q '<Program>From A</Program>' "$data" || fail "B's close lost A's record"
pass
