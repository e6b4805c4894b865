#!/usr/bin/env bash
# At QT_SCALE_FACTOR=2 the window must be laid out exactly as at 1, only twice as large: the layout
# is scaled from the window font's character cell, and a size taken in device pixels somewhere (a
# font in pixels, a fixed geometry, a picture not scaled) would break that on a high-resolution
# screen.
#
# The program runs under Xvfb at factor 1 and at factor 2, the same text is typed and digested, and
# the window is captured each time. Two checks:
#  1. The window is exactly twice as wide and twice as high (every position and size comes from the
#     same scale, so a wrong one rarely leaves the total alone).
#  2. The pictures agree: the factor-2 capture, averaged over 2 x 2 blocks, is compared with the
#     factor-1 capture after a blur of both (sigma 2 pixels), counting pixels that differ by more
#     than 20%. Glyphs are hinted and anti-aliased differently at the two sizes, and one-pixel lines
#     are one device pixel wide at both, so an unblurred comparison differs all over the text even
#     when the layout is right; the blur absorbs that (a correct run differs in no pixel at all).
#     What a wrong layout does survives it: measured on doctored captures, the whole window off by
#     one pixel differs in 800 pixels, one line of digest text moved two pixels in 290, a caption
#     drawn at half size in 460, a button face left at its device-pixel size in 1080, a row of
#     controls two pixels lower in 8400, and everything 1% too large in 90000. The limit is 0.03% of
#     the window (150 pixels at factor 1).
# Usage: high_dpi.sh path/to/sigilvault
set -euo pipefail

source "$(dirname "$0")/harness.bash"

program=$(readlink -f "$1")

# Waits until two captures in a row are the same: the window has finished painting.
capture_when_settled() {
    local window=$1 out=$2
    local previous="$WORK/previous.png"
    import -window "$window" "$previous"
    for _ in $(seq 40); do
        sleep 0.25
        import -window "$window" "$out"
        if [ "$(compare -metric AE "$previous" "$out" null: 2>&1)" = "0" ]; then
            return 0
        fi
        cp "$out" "$previous"
    done
    fail "the window kept changing; no settled picture to compare"
}

# Starts the program at the given factor, captures the empty window, types a name and a text,
# presses OK and captures it again. Writes the window's width and height to size-<factor>.
run_at_factor() {
    local factor=$1
    local config="$WORK/config-$factor"
    mkdir -p "$config"
    env -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI -u QT_SCALE_FACTOR_ROUNDING_POLICY -u QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$factor" XDG_CONFIG_HOME="$config" "$program" \
        >"$WORK/app-$factor.log" 2>&1 &
    APP_PID=$!
    wait_for_window "$WORK/app-$factor.log" "the program at factor $factor"

    xdotool mousemove 2000 1500
    capture_when_settled "$WINDOW" "$WORK/empty-$factor.png"

    # Without a window manager nobody hands the window the keyboard focus: take it.
    xdotool windowfocus --sync "$WINDOW"
    # A click in the middle of the text box gives it the focus (the press drags its empty text back
    # onto it, which changes nothing). Four Tabs from there reach the name box; back to the text box,
    # then Tab to OK and press it.
    local width height
    read -r width height < <(xwininfo -id "$WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    # The X server hands the program the click and the keys in the order they were made: no wait between.
    xdotool mousemove --window "$WINDOW" $((width * 364 / 680)) $((height * 145 / 650)) click 1
    xdotool key --delay 30 Tab Tab Tab Tab
    xdotool type --delay 20 'Mail server'
    xdotool key --delay 30 shift+Tab shift+Tab shift+Tab shift+Tab
    xdotool type --delay 20 'Tr0ub4dor&3'
    xdotool key --delay 30 Tab space
    # The pointer off the window, so no hover highlight differs between the runs.
    xdotool mousemove 2000 1500
    capture_when_settled "$WINDOW" "$WORK/window-$factor.png"

    xwininfo -id "$WINDOW" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}' >"$WORK/size-$factor"
    kill "$APP_PID"
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
}

# Big enough for the factor-2 window.
start_xvfb 2048x1536x24
run_at_factor 1
run_at_factor 2
read -r width1 height1 <"$WORK/size-1"
read -r width2 height2 <"$WORK/size-2"
echo "factor 1: ${width1} x ${height1}; factor 2: ${width2} x ${height2}"

if [ "$width2" -ne $((2 * width1)) ] || [ "$height2" -ne $((2 * height1)) ]; then
    fail "at factor 2 the window is ${width2} x ${height2}, not twice ${width1} x ${height1}"
fi

# The name, the text and the digests must be on show, or the comparison would say little about
# text. They change about 29000 pixels at factor 1; a focus frame or a caret alone, a few hundred.
for factor in 1 2; do
    changed=$(compare -metric AE "$WORK/empty-$factor.png" "$WORK/window-$factor.png" null: 2>&1 || true)
    if ! [[ "$changed" =~ ^[0-9]+$ ]] || [ "$changed" -le $((10000 * factor * factor)) ]; then
        fail "at factor $factor the typed text and its digests did not show ($changed pixels changed)"
    fi
    echo "factor $factor: typing and OK changed $changed pixels"
done
convert "$WORK/window-1.png" -blur 0x2 "$WORK/one.png"
convert "$WORK/window-2.png" -filter box -resize 50% -blur 0x2 "$WORK/two.png"
differing=$(compare -metric AE -fuzz 20% "$WORK/one.png" "$WORK/two.png" "$WORK/difference.png" 2>&1 || true)
pixels=$((width1 * height1))
limit=$((pixels * 3 / 10000))
echo "pixels that differ: $differing of $pixels (limit $limit)"
[[ "$differing" =~ ^[0-9]+$ ]] || fail "compare gave no count: $differing"
# SIGIL_X11_KEEP=<folder> keeps the pictures for a look; a failure keeps them anyway.
keep=${SIGIL_X11_KEEP:-}
if [ "$differing" -gt "$limit" ] && [ -z "$keep" ]; then
    keep="${TMPDIR:-/tmp}/sigil-high-dpi-failure"
fi
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$WORK"/window-1.png "$WORK"/window-2.png "$WORK"/difference.png "$keep"/
fi
if [ "$differing" -gt "$limit" ]; then
    fail "the factor-2 window differs from the factor-1 window doubled (pictures kept in $keep)"
fi
echo "PASS: the window at factor 2 is the factor-1 window, twice as large"
