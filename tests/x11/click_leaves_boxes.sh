#!/usr/bin/env bash
# A press on a box drags its text at once; released where it was pressed, the drag drops the text
# back on its own box, which changes nothing. Right and middle buttons and double clicks behave the
# same: no selection pasted or made, no stuck drag, no context menu in the way of the next click.
source "$(dirname "$0")/harness.bash"
start_program "$1"

text='click me'
md5=$(md5_of "$text")
type_text "$text"
click_ok

# An X11 text field pastes the primary selection on a middle click, and puts what a double click
# selects there: it must hold this text after all the clicks.
primary='left in the primary selection'
offer_clipboard "$primary" primary

for box in textBox1 label1 textBox2 textBox3 textBox4 textBox7; do
    click_box "$box"
done
click_box textBox1 2
click_box label1 2
click_box textBox3 3
click_box textBox5 3
[ "$(xdotool search --onlyvisible --pid "$APP_PID" | grep -c .)" -eq 1 ] ||
    fail "a right-button click on a box opened a window (a context menu?)"
# Ctrl+C in a box copies its selection, and nothing when nothing is selected.
expect_nothing_selected() {
    offer_clipboard 'nothing selected'
    xdotool key ctrl+c
    sleep 0.5
    read_clipboard "$WORK/copied"
    expect_file "$WORK/copied" 'nothing selected' "$1"
}
for box in label1 textBox5; do
    xdotool mousemove "$(box_x)" "$(box_y "$box")" click --repeat 2 --delay 90 1
    sleep 0.5
    expect_nothing_selected "a double click selected text in $box"
done
drag_box textBox2 textBox2
expect_nothing_selected "moving with the button held selected text in textBox2"
[ "$(timeout 5 xclip -o -selection primary)" = "$primary" ] ||
    fail "a click on a box pasted or took the primary selection"

expect_box textBox1 "$text" "a click changed the input box"
expect_box label1 "$md5" "a click changed the MD5 box"
expect_box textBox2 "$(md5_of "$md5")" "a click changed the 2x MD5 box"
expect_box textBox3 "$(printf '%s' "$text" | sha1sum | cut -d' ' -f1)" "a click changed the SHA-1 box"
expect_box textBox4 "$(printf '%s' "$text" | sha256sum | cut -d' ' -f1)" "a click changed the SHA-256 box"

# Keyboard editing is still there after all the clicks.
click_box textBox1
xdotool key End
type_text '!'
expect_box textBox1 "$text!" "typing into the input box after the clicks"
pass
