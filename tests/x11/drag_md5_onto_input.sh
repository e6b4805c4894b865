#!/usr/bin/env bash
# A real drag and drop inside the window, through the X server: a press on the MD5 box, a move
# with the button held and a release over the input box make the MD5 text the new input, and the
# input-change rule empties the digests. Then the input box dragged onto the name box runs the
# record lookup on that name.
source "$(dirname "$0")/harness.bash"
start_program "$1"

text='hello, drag'
md5=$(md5_of "$text")
type_text "$text"
click_ok
expect_box label1 "$md5" "OK did not fill the MD5 box"

drag_box label1 textBox1
expect_box textBox1 "$md5" "the MD5 text dropped on the input box is not the new input"
expect_box label1 "" "dropping on the input box did not empty the MD5 box"
expect_box textBox6 "" "dropping on the input box did not empty the SHA-512 box"

click_ok
expect_box label1 "$(md5_of "$md5")" "OK after the drop did not digest the dropped text"

# A record (named "") is stored now; under a name no record has, the lookup empties the input box.
drag_box textBox1 comboBox1
expect_box textBox1 "" "the input text dropped on the name box did not run the record lookup"
click_ok

close_program
saved="$XDG_CONFIG_HOME/svdefaults.xml"
[ -f "$saved" ] || fail "closing the window wrote no data file"
grep -q "<Code>$md5</Code>" "$saved" || fail "the saved record does not hold the dropped input"
grep -q "<Program>$md5</Program>" "$saved" || fail "no record was filed under the name dropped on the name box"
pass
