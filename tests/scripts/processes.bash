# shellcheck shell=bash
# Sourced by the scripts' checks that watch processes end.

# Whether a process has ended (a zombie has: only its status is left for its parent).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ]; }
# Waits until a process has ended, for at most the given number of tenths of a second.
ends_within() {
    local pid=$1 tenths=$2 _
    for _ in $(seq "$tenths"); do
        ended "$pid" && return 0
        sleep 0.1
    done
    ended "$pid"
}
