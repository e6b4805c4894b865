# Shared by the scripts in this folder (sourced, not run): the program as a native Wayland client
# of a private headless sway, driven by one virtual keyboard and one virtual pointer (the test input
# client `wayland_input`, built beside the program), its clipboard read and written with wl-paste
# and wl-copy, its window captured with grim.
#
# What is the same under X11 comes from the X11 tests' harness: the scratch folder WORK and the
# clean-up at exit, fail and pass, the private Xvfb (for runs that compare the two), the design
# coordinates of the boxes (design_x, box_x, copy_x, ok_x, buttons_y, box_y once BOX_TOP and
# BOX_BOTTOM are measured), expect_file and md5_of.
#
# Usage in a script:   source "$(dirname "$0")/harness.bash"; start_sway; start_wayland_program "$1"; ...

source "$(dirname "${BASH_SOURCE[0]}")/../x11/harness.bash"

SWAY_PID=
INPUT_PID=
WAYLAND_SCALE=1

# A failure keeps a picture of the screen it happened on, the compositor's or the X server's.
fail() {
    echo "FAIL ($HARNESS_NAME): $*" >&2
    if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
        local x_shot="${TMPDIR:-/tmp}/sigilvault-wayland-$HARNESS_NAME-x11-failed.png"
        import -window root "$x_shot" 2>/dev/null && echo "X11 screen at the failure: $x_shot" >&2
    fi
    if [ -n "$SWAY_PID" ] && kill -0 "$SWAY_PID" 2>/dev/null; then
        local shot="${TMPDIR:-/tmp}/sigilvault-wayland-$HARNESS_NAME-failed.png"
        grim "$shot" 2>/dev/null && echo "screen at the failure: $shot" >&2
        [ -s "$WORK/sway.log" ] && tail -n 20 "$WORK/sway.log" >&2
    fi
    exit 1
}

# Starts sway with one headless output at the given scale (1 unless given), 1280 x 1024 in layout
# coordinates (at scale k, k times as many pixels each way), with no input device of its own, no
# XWayland and no bar; every window floats at the size it asks for, without a border, as under an X
# server without a window manager. sway refuses to run as root: as
# root it runs as the user nobody, in a runtime folder of its own. Its clients (the program, the
# tools) each keep their own runtime folder and reach it through an absolute WAYLAND_DISPLAY.
start_sway() {
    WAYLAND_SCALE=${1:-1}
    require_tools sway swaymsg grim wl-copy wl-paste python3 setpriv
    local runtime="$WORK/sway-runtime"
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    cat >"$WORK/sway.config" <<EOF
xwayland disable
output HEADLESS-1 resolution $((1280 * WAYLAND_SCALE))x$((1024 * WAYLAND_SCALE)) position 0 0 scale $WAYLAND_SCALE
default_border none
default_floating_border none
focus_follows_mouse no
for_window [app_id=".*"] floating enable
EOF
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        local group
        group=$(id -gn nobody 2>/dev/null) || fail "there is no user nobody to run sway as"
        chown nobody:"$group" "$runtime"
        chmod 755 "$WORK"
        chmod 644 "$WORK/sway.config"
        as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups)
    fi
    env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_user[@]}" sway -c "$WORK/sway.config" >"$WORK/sway.log" 2>&1 &
    SWAY_PID=$!
    HELPER_PIDS+=("$SWAY_PID")
    local socket= ipc= _
    for _ in $(seq 200); do
        kill -0 "$SWAY_PID" 2>/dev/null || fail "sway did not start: $(tail -n 20 "$WORK/sway.log")"
        socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-[0-9]*' | head -n1)
        ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -n1)
        if [ -n "$socket" ] && [ -n "$ipc" ] && SWAYSOCK=$ipc swaymsg -t get_outputs >/dev/null 2>&1; then
            break
        fi
        socket=
        sleep 0.1
    done
    [ -n "$socket" ] || fail "sway offered no Wayland display: $(tail -n 20 "$WORK/sway.log")"
    export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
    unset DISPLAY
    mkdir -p "$WORK/runtime"
    chmod 700 "$WORK/runtime"
    export XDG_RUNTIME_DIR="$WORK/runtime"
    export QT_QPA_PLATFORM=wayland
    start_input
}

# Ends the program (if it still runs), the input client and sway, for a script that starts another.
stop_sway() {
    local pid
    for pid in $APP_PID $INPUT_PID $SWAY_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    APP_PID= INPUT_PID= SWAY_PID=
    unset WAYLAND_DISPLAY SWAYSOCK
}

# The compositor's tree of windows, one line per window: pid x y width height app_id title (the
# window's content in layout coordinates; app_id is the name of the desktop entry the compositor
# matches the window with).
sway_windows() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("pid") and node.get("visible"):
        r, w = node["rect"], node["window_rect"]
        print(node["pid"], r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], node.get("app_id") or "-",
              node.get("name") or "")
'
}

# Waits until the process $1 shows a window called $2 and puts its place and size in WIN_X, WIN_Y,
# WIDTH and HEIGHT, and its app_id in APP_ID; fails at once if the process ends first (its output
# is in $3).
wait_for_wayland_window() {
    local pid=$1 title=$2 log=$3 _ line
    for _ in $(seq 300); do
        line=$(sway_windows | awk -v p="$pid" -v t="$title" '{
                title = $0
                for (i = 1; i <= 6; i++) sub(/^[^ ]+ /, "", title)
                if ($1 == p && title == t) print
            }' | head -n1)
        if [ -n "$line" ]; then
            read -r _ WIN_X WIN_Y WIDTH HEIGHT APP_ID _ <<<"$line"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || fail "$title ended without a window: $(cat "$log")"
        sleep 0.1
    done
    fail "$title showed no window: $(cat "$log")"
}

# The test input client, one keyboard and one pointer for the whole test, driven by `input`.
start_input() {
    local tool
    tool="$(dirname "$(readlink -f "${PROGRAM:?set PROGRAM to the program under test}")")/wayland_input"
    [ -x "$tool" ] || fail "no test input client at $tool"
    local width height
    read -r width height < <(swaymsg -t get_outputs | python3 -c '
import json, sys
r = json.load(sys.stdin)[0]["rect"]
print(r["width"], r["height"])')
    coproc INPUT { "$tool" "$width" "$height" 2>"$WORK/input.log"; }
    HELPER_PIDS+=("$INPUT_PID")
    # The pointer starts in a corner, away from every window.
    input move $((width - 1)) $((height - 1))
}

# Sends one line to the input client and waits until the compositor has taken it.
input() {
    local reply=
    [ -n "${INPUT[1]:-}" ] || fail "the input client is gone: $(cat "$WORK/input.log")"
    echo "$*" >&"${INPUT[1]}" || fail "the input client is gone: $(cat "$WORK/input.log")"
    read -r reply <&"${INPUT[0]}" || true
    [ "$reply" = ok ] || fail "the input client did not take '$*': $(cat "$WORK/input.log")"
}

# Starts the program (PROGRAM) with a fresh data folder and waits for its window; measures where its
# boxes are.
start_wayland_program() {
    [ -x "$PROGRAM" ] || fail "no program at '$PROGRAM'"
    mkdir -p "$WORK/config"
    export XDG_CONFIG_HOME="$WORK/config"
    # In the AddressSanitizer build, memory errors stay fatal but leaks at exit are not looked for
    # here: Qt 6.4's Wayland clipboard keeps every text it was handed, with the connection's data
    # sources, after another client has taken the clipboard, and the program's own leaks are looked
    # for by the same code's X11 and offscreen tests.
    local asan=()
    [ -n "${ASAN_OPTIONS:-}" ] && asan=(ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0")
    env "${asan[@]}" "$PROGRAM" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_for_wayland_window "$APP_PID" "Sigil Vault" "$WORK/app.log"
    measure_wayland_layout
}

# Captures a part of the layout (x y width height, layout coordinates) as the output shows it: at
# scale 2 the picture has twice as many pixels each way.
capture() {
    grim -g "$1,$2 ${3}x$4" "$5" || fail "grim could not capture the screen"
}

# The colour of one point of the layout on the screen, as ImageMagick names it (#3F3F3F).
colour_at() {
    grim -g "$1,$2 1x1" "$WORK/point.png" || fail "grim could not capture the screen"
    convert "$WORK/point.png" -format '#%[hex:p{0,0}]' info:
}

# The window's picture once two captures in a row agree (it has finished painting), with the pointer
# off the window.
capture_settled_window() {
    local out=$1 previous="$WORK/previous.png" _
    input move 1279 1023
    capture "$WIN_X" "$WIN_Y" "$WIDTH" "$HEIGHT" "$previous"
    for _ in $(seq 40); do
        sleep 0.25
        capture "$WIN_X" "$WIN_Y" "$WIDTH" "$HEIGHT" "$out"
        [ "$(compare -metric AE "$previous" "$out" null: 2>&1)" = "0" ] && return 0
        cp "$out" "$previous"
    done
    fail "the window kept changing; no settled picture"
}

# Waits until a box shows text: dark pixels on it past the place where the caret of an empty box
# stands (its left edge, up to 12 design units in). Fails when none show.
wait_for_text_on() {
    local box=$1 x0 x1 top bottom _
    x0=$(design_x 140) x1=$(design_x 590) top=$((BOX_TOP[$box] + 2)) bottom=$((BOX_BOTTOM[$box] - 2))
    for _ in $(seq 100); do
        capture "$x0" "$top" "$((x1 - x0))" "$((bottom - top))" "$WORK/text.png"
        [ "$(convert "$WORK/text.png" -colorspace Gray -format '%[fx:minima < 0.5]' info:)" = 1 ] && return 0
        sleep 0.1
    done
    fail "no text showed on $box"
}

# As the X11 tests do (measure_layout there): the eight white boxes on the column 560 design units
# from the left give the layout's scale and every box's place.
measure_wayland_layout() {
    SCALE_X=$(awk -v w="$WIDTH" 'BEGIN { print w / 680 }')
    local column runs= _
    column=$(awk -v s="$SCALE_X" -v k="$WAYLAND_SCALE" 'BEGIN { printf "%d", 560 * s * k }')
    for _ in $(seq 40); do
        capture "$WIN_X" "$WIN_Y" "$WIDTH" "$HEIGHT" "$WORK/layout.png"
        runs=$(white_runs "$WORK/layout.png" "1x$((HEIGHT * WAYLAND_SCALE))+$column+0" "$WAYLAND_SCALE")
        [ "$(printf '%s\n' "$runs" | grep -c .)" -eq 8 ] && break
        runs=
        sleep 0.25
    done
    place_boxes "$runs"
}

# A press and a release of one button where the pointer is, without moving it.
still_click() {
    input down "${1:-1}"
    input up "${1:-1}"
}
# The pointer moved to a place, then a still click there.
click_at() {
    input move "$1" "$2"
    still_click "${3:-1}"
}

# Presses the left button at one place, moves in small steps to another and releases there.
drag_from_to() {
    local x0=$1 y0=$2 x1=$3 y1=$4 step
    input move "$x0" "$y0"
    input down 1
    for step in $(seq 1 12); do
        input move "$((x0 + (x1 - x0) * step / 12 + step))" "$((y0 + (y1 - y0) * step / 12))"
        sleep 0.05
    done
    input move "$x1" "$y1"
    input up 1
}

type_text() { input type "$1"; }
key() { input key "$@"; }

# Puts a text on the clipboard from another client (wl-copy, which serves it until another client
# takes the clipboard) and waits until the clipboard offers it.
offer_clipboard() {
    local text=$1 _
    printf '%s' "$text" | wl-copy --foreground >/dev/null 2>&1 &
    HELPER_PIDS+=($!)
    for _ in $(seq 100); do
        [ "$(timeout 5 wl-paste --no-newline 2>/dev/null)" = "$text" ] && return
        sleep 0.1
    done
    fail "wl-copy did not take the clipboard"
}

# What the clipboard offers as text right now, exactly.
read_clipboard() {
    timeout 5 wl-paste --no-newline >"$1" 2>/dev/null || : >"$1"
}

# A box's text as its own Copy button puts it on the clipboard; a sentinel offered first shows when
# the click has been handled, and shows a click that copied nothing.
read_box() {
    local sentinel="sentinel: the Copy button of $1 did not copy" _
    offer_clipboard "$sentinel"
    click_at "$(copy_x)" "$(box_y "$1")"
    for _ in $(seq 100); do
        read_clipboard "$2"
        [ "$(cat "$2")" != "$sentinel" ] && return
        sleep 0.1
    done
    fail "the Copy button of $1 put nothing on the clipboard"
}

expect_box() {
    read_box "$1" "$WORK/box"
    expect_file "$WORK/box" "$2" "$3"
}
