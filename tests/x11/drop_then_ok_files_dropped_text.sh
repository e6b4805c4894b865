#!/usr/bin/env bash
# A stored name typed into the name box, then a text dragged in from another program onto the input
# box, then a click on OK: the record gets the dropped text. The drop leaves the keyboard focus in
# the name box, and the click on OK takes it from there; editing that finishes on a listed name
# must not look the record up again and put its stored code back before OK files.
source "$(dirname "$0")/harness.bash"
start_program "$1"
source_binary="$(dirname "$(readlink -f "$1")")/drag_source"
[ -x "$source_binary" ] || fail "no drag source at $source_binary"

click_name_box() { click_at "$(box_x)" "$(box_y comboBox1)"; }

# Two records, Alpha and Beta; the name box's current entry stays Alpha.
click_name_box
type_text 'Alpha'
click_box textBox1
type_text 'alpha code'
click_ok
click_name_box
xdotool key ctrl+a
type_text 'Beta'
click_box textBox1
type_text 'stored beta code'
click_ok

# The stored name typed again shows its record (nothing is clicked from here to OK: a click on a
# Copy button would take the focus too).
click_name_box
xdotool key ctrl+a
type_text 'Beta'

dropped='dropped from another program'
"$source_binary" "$dropped" "$((WIN_X + WIDTH + 20))" "$WIN_Y" >"$WORK/source.log" 2>&1 &
HELPER_PIDS+=($!)
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^drag source$' >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --onlyvisible --name '^drag source$' >/dev/null 2>&1 || fail "the drag source showed no window"
drag_from_to "$((WIN_X + WIDTH + 120))" "$((WIN_Y + 60))" "$(box_x)" "$(box_y textBox1)"

click_ok
close_program
saved="$XDG_CONFIG_HOME/svdefaults.xml"
[ -f "$saved" ] || fail "closing the window wrote no data file"
grep -q "<Code>$dropped</Code>" "$saved" || fail "OK did not file the dropped text: $(grep -o '<Code>[^<]*</Code>' "$saved" | tr '\n' ' ')"
grep -q "<Code>stored beta code</Code>" "$saved" && fail "the record still holds the stored code"
grep -q "<Code>alpha code</Code>" "$saved" || fail "the other record changed"
pass
