#!/usr/bin/env bash
# The real-window tests' removal of their scratch folders (tests/x11/harness.bash, remove_tree; the
# package test removes its clean system with it): a file system mounted under the folder, as the
# host's /dev can be under a clean system's dev/ when a mount made for a chroot reached the host's
# table, is not entered, and keeps every file; the rest of the folder goes, and the removal says it
# skipped something. Run by root or by another user (in a user namespace of its own, where it may
# mount), alike.
# Usage: tests/scripts/remove_tree.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"

namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount)

# In a mount namespace of its own, so that the tmpfs standing for /dev goes with it, whatever happens.
# shellcheck disable=SC2016
"${namespace[@]}" bash -c '
    set -euo pipefail
    fail() { echo "FAIL (remove_tree): $*" >&2; exit 1; }
    source "$1/tests/x11/harness.bash"
    clean="$WORK/clean"
    mkdir -p "$clean/dev" "$clean/usr/bin" "$WORK/host-dev"
    echo program >"$clean/usr/bin/program"
    mount -t tmpfs devices "$WORK/host-dev"
    echo device >"$WORK/host-dev/node"
    mount --bind "$WORK/host-dev" "$clean/dev"
    status=0
    remove_tree "$clean" 2>"$WORK/rm.log" || status=$?
    [ "$(cat "$WORK/host-dev/node" 2>/dev/null)" = device ] ||
        fail "removing the clean system removed the files of a file system mounted in its dev/"
    [ ! -e "$clean/usr" ] || fail "removing the clean system left its own files"
    [ "$status" -ne 0 ] && grep -q "skipping .*dev" "$WORK/rm.log" ||
        fail "the removal did not fail saying what it skipped (status $status): $(cat "$WORK/rm.log")"
    echo "PASS (remove_tree): the clean system removed, a file system mounted in its dev/ kept whole: $(cat "$WORK/rm.log")"
    umount "$clean/dev" "$WORK/host-dev"
' remove_tree "$here"
