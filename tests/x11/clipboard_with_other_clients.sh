#!/usr/bin/env bash
# The clipboard shared with other X clients: Copy offers the whole text under the usual plain-text
# targets, an empty box an empty text, a line break as the box holds it (CR LF); a text that
# another client (xclip) offers is pasted into the input box with Ctrl+V.
source "$(dirname "$0")/harness.bash"
start_program "$1"

type_text 'line one'
xdotool key Return
type_text 'line two'
expect_box textBox1 $'line one\r\nline two' "Copy of the two-line input box"
targets=$(timeout 5 xclip -o -selection clipboard -t TARGETS)
for target in text/plain 'text/plain;charset=utf-8' UTF8_STRING; do
    printf '%s\n' "$targets" | grep -qxF "$target" || fail "the copied text is not offered as $target (offered: $targets)"
done

expect_box label1 "" "Copy of the empty MD5 box did not leave an empty text"

click_clear
expect_box textBox1 "" "Clear did not empty the input box"
offer_clipboard 'from xclip'
click_box textBox1
xdotool key ctrl+v
sleep 0.3
expect_box textBox1 'from xclip' "Ctrl+V did not paste another client's text into the input box"
expect_box label1 "" "pasting left a digest in the MD5 box"
pass
