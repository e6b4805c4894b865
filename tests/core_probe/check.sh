#!/usr/bin/env bash
# Builds each probe, which includes a window header with the widget-free core's include path and
# flags, and passes when every one of them is refused for that reason (and not for another).
# Usage: check.sh <build folder> <probe target>...
set -u
build=$1
shift
for target in "$@"; do
    if output=$(cmake --build "$build" --target "$target" 2>&1); then
        echo "FAIL: $target compiled: a window header reached the widget-free core" >&2
        exit 1
    fi
    if ! grep -q 'belongs to the widget-free core' <<<"$output"; then
        echo "FAIL: $target did not build, but not because of the window header:" >&2
        echo "$output" | tail -n 20 >&2
        exit 1
    fi
    echo "refused as it should be: $target"
done
