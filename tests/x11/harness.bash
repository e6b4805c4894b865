# Shared by the scripts in this folder (sourced, not run): a scratch folder WORK removed at the end,
# fail and pass, a private Xvfb, the program started in it, the window's boxes found on a
# screenshot, and the window driven with xdotool and xclip.
#
# Usage in a script:   source "$(dirname "$0")/harness.bash"; start_program "$1"; ...; pass
# A script that starts the program its own way calls start_xvfb, puts the program's process id in
# APP_PID and calls wait_for_window; both are ended on exit, as is every process in HELPER_PIDS.
# The program's state is read through its own Copy buttons and xclip, or from the data file that
# closing the window writes.

set -u

HARNESS_NAME=$(basename "$0" .sh)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/sigilvault-x11.XXXXXX")
XVFB_PID=
APP_PID=
HELPER_PIDS=()
# Commands a script adds for its own cleanup, run first.
BEFORE_CLEANUP=()

cleanup() {
    local status=$? pid command
    # A kill or wait that fails here must not cut the cleanup short in a script run with set -e.
    set +e
    for command in "${BEFORE_CLEANUP[@]}"; do
        "$command"
    done
    for pid in "${HELPER_PIDS[@]}" $APP_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${HELPER_PIDS[@]}" $APP_PID $XVFB_PID; do
        wait "$pid" 2>/dev/null
    done
    remove_tree "$WORK"
    exit "$status"
}
trap cleanup EXIT

# Removes a folder and what is in it on its own file system, the removal run by the command given
# after it, if any (as_clean_root, say): a file system mounted under it (the host's /dev in a clean
# system, where a mount made for a chroot reached the host's table) is not entered, and keeps its
# files; the removal then fails, saying what it skipped.
remove_tree() {
    local folder=$1
    shift
    "$@" rm -rf --one-file-system -- "$folder"
}
trap 'exit 130' INT TERM

fail() {
    echo "FAIL ($HARNESS_NAME): $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
        local shot="${TMPDIR:-/tmp}/sigilvault-x11-$HARNESS_NAME-failed.png"
        import -window root "$shot" 2>/dev/null && echo "screen at the failure: $shot" >&2
    fi
    exit 1
}

pass() {
    echo "PASS ($HARNESS_NAME)"
    exit 0
}

# For the scripts that install or pack the build: BUILD is the folder of the program they are given,
# which must be a configured build tree holding the named file (CMakeCache.txt, CPackConfig.cmake).
use_build_tree() {
    BUILD=$(dirname "$(readlink -f "$1")")
    [ -f "$BUILD/$2" ] || fail "$BUILD is not a build tree: it has no $2"
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# Starts Xvfb on a display number the server itself finds free, so that no two tests and no desktop
# ever share one, and makes it the DISPLAY. The screen is 1280x1024x24 unless the caller asks for
# another (Xvfb's -screen geometry). No reset when the last client leaves: a script that runs the
# program twice gets the same server both times.
start_xvfb() {
    local geometry=${1:-1280x1024x24}
    require_tools Xvfb
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$WORK/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb reported no display number"
    export DISPLAY=":$(head -n1 "$WORK/display")"
    unset WAYLAND_DISPLAY
    # Every Qt program of the test shows on this server, whatever platform the caller's shell names
    # (the widget tests' offscreen, say).
    export QT_QPA_PLATFORM=xcb
}

# Waits for the window of the program APP_PID, whose output goes to the file named first, and puts
# its id in WINDOW; fails at once if the program ends first. The third argument is how many seconds
# to wait (10 unless given).
wait_for_window() {
    local log=$1 what=$2 seconds=${3:-10} _
    for _ in $(seq $((seconds * 10))); do
        WINDOW=$(xdotool search --onlyvisible --name '^Sigil Vault$' 2>/dev/null | head -n1 || true)
        [ -n "$WINDOW" ] && return 0
        kill -0 "$APP_PID" 2>/dev/null || fail "$what ended: $(cat "$log")"
        sleep 0.1
    done
    fail "$what showed no window: $(cat "$log")"
}

# Starts Xvfb, then the program with a fresh data folder, waits for its window and measures where
# its boxes are.
start_program() {
    local binary=$1
    require_tools Xvfb xdotool xclip import convert
    [ -x "$binary" ] || fail "no program at '$binary'"
    start_xvfb

    mkdir -p "$WORK/config" "$WORK/runtime"
    chmod 700 "$WORK/runtime"
    export XDG_CONFIG_HOME="$WORK/config"
    export XDG_RUNTIME_DIR="$WORK/runtime"
    QT_QPA_PLATFORM=xcb "$binary" >"$WORK/app.log" 2>&1 &
    APP_PID=$!

    wait_for_window "$WORK/app.log" "the program" 20
    # There is no window manager: give the window the keyboard ourselves.
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the window"
    measure_layout
}

# The eight boxes with a drag and a Copy button are the only pure white areas on the dark window,
# one above the other at every height of the column 560 (design units) from the left: the input
# box, then the MD5, 2x MD5, SHA-1, SHA-256, SHA-384, SHA-512 and custom boxes. Their places on a
# screenshot give the layout's scale on any font, and everything else is placed from the design
# coordinates with that scale.
measure_layout() {
    local geometry attempt runs
    geometry=$(xdotool getwindowgeometry --shell "$WINDOW") || fail "no geometry for the window"
    eval "$geometry" # X, Y, WIDTH, HEIGHT
    WIN_X=$X
    WIN_Y=$Y
    SCALE_X=$(awk -v w="$WIDTH" 'BEGIN { print w / 680 }')
    local column
    column=$(awk -v x="$WIN_X" -v s="$SCALE_X" 'BEGIN { printf "%d", x + 560 * s }')
    for attempt in $(seq 20); do
        sleep 0.25
        import -window root "$WORK/layout.png" 2>/dev/null || continue
        runs=$(white_runs "$WORK/layout.png" "1x$HEIGHT+$column+$WIN_Y")
        [ "$(printf '%s\n' "$runs" | grep -c .)" -eq 8 ] && break
        runs=
    done
    place_boxes "$runs"
}
declare -A BOX_TOP BOX_BOTTOM

# The white runs down a one-pixel column (ImageMagick crop geometry) of a screenshot, one "top bottom"
# line each, in the screenshot's pixels divided by the factor given third (1 unless given).
white_runs() {
    local image=$1 column=$2 factor=${3:-1}
    convert "$image" -crop "$column" +repage txt:- |
        awk -F'[ ,:]+' -v k="$factor" 'NR > 1 {
                white = ($0 ~ /#FFFFFF/)
                if (white && !inside) { start = $2; inside = 1 }
                # A run from the very top is a white menu bar (as Windows draws it), not a box.
                if (!white && inside) { if (start > 0) print int(start / k), int(($2 - 1) / k); inside = 0 }
            }'
}

# Places the boxes from the eight white runs (relative to the window's top, WIN_Y), and the name box
# from them; fails when there are not eight.
place_boxes() {
    local runs=$1
    [ -n "$runs" ] || fail "could not find the eight boxes on the window"
    local names=(textBox1 label1 textBox2 textBox3 textBox4 textBox5 textBox6 textBox7)
    local n=0 top bottom
    while read -r top bottom; do
        BOX_TOP[${names[$n]}]=$((WIN_Y + top))
        BOX_BOTTOM[${names[$n]}]=$((WIN_Y + bottom))
        n=$((n + 1))
    done <<<"$runs"
    # The MD5 and SHA-1 boxes are alike and stand 64 design units apart.
    SCALE_Y=$(awk -v a="${BOX_TOP[label1]}" -v b="${BOX_TOP[textBox3]}" 'BEGIN { print (b - a) / 64 }')
    # The name box (48 to 76) ends 4 design units above the input box (80); its middle is 18 above.
    local middle
    middle=$(awk -v t="${BOX_TOP[textBox1]}" -v s="$SCALE_Y" 'BEGIN { printf "%d", t - 18 * s }')
    BOX_TOP[comboBox1]=$((middle - 4))
    BOX_BOTTOM[comboBox1]=$((middle + 4))
}

design_x() { awk -v o="$WIN_X" -v s="$SCALE_X" -v x="$1" 'BEGIN { printf "%d", o + x * s + 0.5 }'; }
box_y() { echo $(((BOX_TOP[$1] + BOX_BOTTOM[$1]) / 2)); }

# Where to press on a box: a third of the way in, on its middle line.
box_x() { design_x 285; }

# Each Copy button stands to the right of its box, centred on it within a few pixels.
copy_x() { design_x 628; }

# OK and Clear stand halfway between the input box and the MD5 box.
buttons_y() { echo $(((BOX_BOTTOM[textBox1] + BOX_TOP[label1]) / 2)); }
ok_x() { design_x 213; }
clear_x() { design_x 310; }

# A press and a release of one button without moving.
click_at() {
    local x=$1 y=$2 button=${3:-1}
    xdotool mousemove "$x" "$y"
    sleep 0.05
    xdotool mousedown "$button"
    sleep 0.1
    xdotool mouseup "$button"
    sleep 0.15
}

click_box() { click_at "$(box_x)" "$(box_y "$1")" "${2:-1}"; }
click_copy() { click_at "$(copy_x)" "$(box_y "$1")"; }
click_ok() { click_at "$(ok_x)" "$(buttons_y)"; }
click_clear() { click_at "$(clear_x)" "$(buttons_y)"; }

# Presses the left button over one box, moves in small steps to another and releases there.
drag_box() {
    local x
    x=$(box_x)
    drag_from_to "$x" "$(box_y "$1")" "$x" "$(box_y "$2")"
}

# Presses the left button at one point of the screen, moves in small steps to another and releases there.
drag_from_to() {
    local x0=$1 y0=$2 x1=$3 y1=$4 step
    xdotool mousemove "$x0" "$y0"
    sleep 0.1
    xdotool mousedown 1
    sleep 0.3
    for step in $(seq 1 12); do
        xdotool mousemove "$((x0 + (x1 - x0) * step / 12 + step))" "$((y0 + (y1 - y0) * step / 12))"
        sleep 0.05
    done
    xdotool mousemove "$((x1 + 12))" "$y1"
    sleep 0.3
    xdotool mouseup 1
    sleep 0.5
}

type_text() {
    xdotool type --delay 25 -- "$1"
    sleep 0.3
}

# Offers a text on the clipboard (or another selection) from another X client, xclip, and waits
# until the X server names xclip as the owner.
offer_clipboard() {
    local text=$1 selection=${2:-clipboard} i
    printf '%s' "$text" | xclip -selection "$selection" -quiet >/dev/null 2>&1 &
    HELPER_PIDS+=($!)
    for i in $(seq 50); do
        [ "$(timeout 5 xclip -o -selection "$selection" 2>/dev/null)" = "$text" ] && return
        sleep 0.1
    done
    fail "xclip did not take the $selection selection"
}

# What the clipboard offers as text right now, exactly (no newline added or removed).
read_clipboard() {
    timeout 5 xclip -o -selection clipboard >"$1" 2>/dev/null || : >"$1"
}

# A box's text as its own Copy button puts it on the clipboard. A sentinel offered first shows
# when the click has been handled, and shows a click that copied nothing.
read_box() {
    local sentinel="sentinel: the Copy button of $1 did not copy" i
    offer_clipboard "$sentinel"
    click_copy "$1"
    for i in $(seq 30); do
        read_clipboard "$2"
        [ "$(cat "$2")" != "$sentinel" ] && return
        sleep 0.1
    done
}

# Compares a file with a text, byte for byte.
expect_file() {
    local file=$1 expected=$2 what=$3
    printf '%s' "$expected" >"$WORK/expected"
    if ! cmp -s "$WORK/expected" "$file"; then
        echo "expected: $(od -An -c "$WORK/expected" | tr -s ' ' | head -c 400)" >&2
        echo "actual:   $(od -An -c "$file" | tr -s ' ' | head -c 400)" >&2
        fail "$what"
    fi
}

expect_box() {
    read_box "$1" "$WORK/box"
    expect_file "$WORK/box" "$2" "$3"
}

md5_of() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }

# How many windows the program APP_PID shows: its main window, and a menu or a dialog while one is open.
shown_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -c . || true; }

# The middle of the menu bar's Nth title (from 1), found on a screenshot: the titles are the clusters
# of columns with ink across the white bar, wherever the system's menu font puts them.
menu_title_x() {
    local n=$1 x
    import -window root "$WORK/menu-bar.png" 2>/dev/null || fail "no screenshot of the menu bar"
    x=$(convert "$WORK/menu-bar.png" -crop "${WIDTH}x10+$WIN_X+$((WIN_Y + 4))" +repage -scale "${WIDTH}x1!" txt:- |
        awk -F'[ ,:]+' -v n="$n" -v x0="$WIN_X" 'NR > 1 && $0 !~ /#FFFFFF/ {
                if (!count || $1 - last[count] > 6) { count++; first[count] = $1 }
                last[count] = $1
            }
            END { if (count >= n) printf "%d", x0 + (first[n] + last[n]) / 2 }')
    [ -n "$x" ] || fail "the menu bar shows fewer than $n titles"
    echo "$x"
}

# Clicks a menu's title on the menu bar (at x, and at y if given, else the bar's middle), and waits
# until its menu is on the screen, so that the keys that follow reach the menu.
open_menu() {
    local x=$1 y=${2:-$((WIN_Y + 9))} before _
    before=$(shown_windows)
    click_at "$x" "$y"
    # A deadline a loaded machine meets: the menu normally shows within a tenth of a second.
    for _ in $(seq 600); do
        [ "$(shown_windows)" -gt "$before" ] && return 0
        sleep 0.05
    done
    fail "the menu under ($x, $y) did not open"
}

# Asks the window to close through File > Exit when the close is to ask first, and waits for its
# question, whose window it puts in DIALOG. Fails with the first message if the program ends
# instead, with the second if it asks nothing.
close_expecting_question() {
    local ended=$1 silent=$2 _
    open_menu "$((WIN_X + 20))"
    xdotool key Down Return
    DIALOG=
    for _ in $(seq 300); do
        DIALOG=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -vx "$WINDOW" | head -n1 || true)
        [ -n "$DIALOG" ] && return 0
        kill -0 "$APP_PID" 2>/dev/null || fail "$ended"
        sleep 0.1
    done
    fail "$silent"
}

# Closes the window through File > Exit, which saves the store, and waits for the program to end.
close_program() {
    open_menu "$((WIN_X + 20))"
    xdotool key Down Return
    local i
    for i in $(seq 100); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after File > Exit"
    wait "$APP_PID"
    local status=$?
    APP_PID=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
