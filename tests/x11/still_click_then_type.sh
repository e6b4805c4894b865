#!/usr/bin/env bash
# A click that neither moves nor drags leaves the window ready at once, whichever button made it: the
# keys typed right after it, with the pointer left where it is, arrive exactly as typed (capitals,
# shifted symbols, an accented letter), and OK answers the next click. A press drags its box's text
# at once, so a still click is a drag that ends where it began, dropping the text back on its box.
source "$(dirname "$0")/harness.bash"
start_program "$1"
# The accented letter is typed on a layout that has it, the French one: a character found on no key
# makes xdotool map a spare key for a moment, and a loaded machine can see the map change too late.
require_tools setxkbmap
setxkbmap fr || fail "setxkbmap cannot choose the French layout"

typed='Ab&1 é'
# The bytes the digests are taken over: Windows-1252.
md5=$(printf '%s' "$typed" | iconv -f UTF-8 -t CP1252 | md5sum | cut -d' ' -f1)
# xdotool reads the text as UTF-8 only in a UTF-8 locale (C.UTF-8 is always there).
type_exactly() { LC_ALL=C.UTF-8 xdotool type --delay 40 -- "$1"; }

for button in 1 3 2; do
    click_clear
    click_box textBox1 "$button"
    type_exactly "$typed"
    click_ok
    expect_box label1 "$md5" "after a still click with button $button on the input box, the typed text was not '$typed'"
    expect_box textBox1 "$typed" "after a still click with button $button on the input box, it does not hold '$typed'"
done

# On the MD5 box: the keys land in it, after its text, where its caret was.
click_box label1
type_exactly "$typed"
expect_box label1 "$md5$typed" "after a still click on the MD5 box, the typed text did not arrive as typed"
# OK answers, and fills the box again from the input.
click_ok
expect_box label1 "$md5" "OK did not answer after a still click on the MD5 box"
pass
