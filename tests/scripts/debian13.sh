#!/usr/bin/env bash
# scripts/debian13 however a run ends and whatever a user removes meanwhile (needs root, as the script
# does; .ci/run runs it):
#  1. A run killed with SIGKILL leaves nothing: while it runs, its mounts (the repository among them)
#     are in its own mount table and not in the host's; once it is killed, no process of it is left,
#     and the host's mount table has nothing under the cache.
#  2. Removing the cache folder while a run is inside leaves every file of the repository.
#  3. A half-made root with a folder mounted into it (by another program, or by an earlier version of
#     the script) is not removed through that folder: the run refuses, and the folder keeps its files.
#  4. A root folder the script did not make is left alone, with a message.
#  5. A run that needs the root made while another run holds the lock says whom it waits for, and
#     gives up after its limit.
#  6. The repository's build/, where the root's own is mounted, is made as the repository owner's;
#     when it is a link to a folder of root's, or becomes one just as the run makes it or mounts the
#     root's build/ on it (as a program of the owner's could do), the run stops before the command,
#     saying why, and that folder is not chowned or written into.
# The root is a small stand-in made of the host's own programs (bash, coreutils, util-linux), enough
# for a run to mount it, enter it and wait; the repository is a scratch one holding the script under
# test, a scripts/setup with nothing to install, and some files.
# Usage: tests/scripts/debian13.sh   (as root)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "tests/scripts/debian13.sh needs root, as scripts/debian13 does: run it with sudo" >&2; exit 1; }

# Not under /tmp, where the root has a tmpfs of its own: the repository is to be found where
# repositories are, on the cache's file system.
WORK=$(mktemp -d /var/tmp/sigil-debian13-test.XXXXXX)
# (Open to the user who owns the repository of row 6.)
chmod 755 "$WORK"
# The name the waiting commands of this test go by, found by it alone.
tag="sigil-debian13-test-${WORK##*.}"
runs=()
# Whatever a faulty script left mounted under the scratch folder is detached before it is removed,
# and the removal stays on its file system: a fault in the script under test must not take the
# host's /dev or the repository with it.
cleanup() {
    local status=$? pid target
    set +e
    for pid in "${runs[@]}" $(pgrep -f "^$tag "); do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    for target in $(findmnt --list --noheadings --output TARGET | grep -F "$WORK" | sort -r); do
        umount --recursive --lazy "$target"
    done
    rm -rf --one-file-system "$WORK"
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "FAIL (debian13): $*" >&2
    exit 1
}

# The stand-in root: the programs a run calls inside (chroot and env to enter, bash, umount to
# detach the host's tree, sleep), their libraries, and the folders a run mounts on.
make_root() {
    local root=$1 program library
    mkdir -p "$root"/{usr/bin,usr/sbin,usr/lib,usr/lib64,proc,sys,dev,tmp,mnt,etc,root}
    ln -s usr/bin "$root/bin"
    ln -s usr/sbin "$root/sbin"
    ln -s usr/lib "$root/lib"
    ln -s usr/lib64 "$root/lib64"
    touch "$root/etc/resolv.conf"
    for program in bash env chroot umount sleep touch cat; do
        program=$(readlink -f "$(command -v "$program")")
        cp "$program" "$root/usr/${program#/usr/}"
        for library in $(ldd "$program" | grep -o '/[^ ]*'); do
            library=/usr/${library#/usr/}
            mkdir -p "$root$(dirname "$library")"
            cp -L "$library" "$root$library"
        done
    done
    ln -s bash "$root/usr/bin/sh"
}

# A cache holding a made stand-in root, and a repository beside it.
make_cache() {
    local cache=$1
    make_root "$cache/root"
    echo "made by tests/scripts/debian13.sh" >"$cache/root.started"
    cp "$cache/root.started" "$cache/root.made"
}
make_repository() {
    local repository=$1
    mkdir -p "$repository/scripts" "$repository/data/deeper"
    cp "$here/scripts/debian13" "$here/scripts/as-owner" "$repository/scripts/"
    printf '#!/bin/sh\nexit 0\n' >"$repository/scripts/setup"
    chmod 755 "$repository/scripts/setup"
    for n in 1 2 3; do echo "file $n" >"$repository/data/file$n"; done
    echo deep >"$repository/data/deeper/file"
}
# Every file of a folder with its digest, for comparing before and after.
contents() { (cd "$1" && find . -type f ! -name inside -print0 | sort -z | xargs -0 md5sum); }

# Starts a run of the repository's script on the cache that waits inside the root; waits until it
# is inside (its command has written "inside" into the repository) and puts the process id of the
# waiting command, as the host sees it, in INSIDE.
start_run() {
    local repository=$1 cache=$2 mark=$3 _
    SIGIL_DEBIAN13_CACHE=$cache "$repository/scripts/debian13" bash -c "touch inside && exec -a $tag sleep $mark" \
        >"$WORK/run-$mark.log" 2>&1 &
    RUN=$!
    runs+=("$RUN")
    INSIDE=
    for _ in $(seq 300); do
        INSIDE=$(pgrep -x -f "$tag $mark" || true)
        [ -n "$INSIDE" ] && [ -f "$repository/inside" ] && return 0
        kill -0 "$RUN" 2>/dev/null || fail "the run ended before it was inside the root: $(cat "$WORK/run-$mark.log")"
        sleep 0.1
    done
    fail "the run did not get inside the root: $(cat "$WORK/run-$mark.log")"
}

# Waits until a process has ended, for at most the given number of tenths of a second.
ends_within() {
    local pid=$1 tenths=$2 _
    for _ in $(seq "$tenths"); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

# --- 1. SIGKILL ------------------------------------------------------------------------------------
repository="$WORK/repository"
cache="$WORK/cache"
make_repository "$repository"
make_cache "$cache"
start_run "$repository" "$cache" 3601
grep -qF " $repository " "/proc/$INSIDE/mountinfo" ||
    fail "the run's own mount table does not show the repository at its path: $(cat "/proc/$INSIDE/mountinfo")"
namespace=$(readlink "/proc/$INSIDE/ns/mnt")
[ "$namespace" != "$(readlink /proc/self/ns/mnt)" ] || fail "the run works in the host's mount namespace"
grep -F "$cache" /proc/self/mountinfo && fail "the host's mount table shows the run's mounts (above)"
kill -KILL "$RUN"
wait "$RUN" 2>/dev/null || true
ends_within "$INSIDE" 100 || fail "the command inside the root still runs after its run was killed with SIGKILL"
for task in /proc/[0-9]*; do
    [ "$(readlink "$task/ns/mnt" 2>/dev/null)" != "$namespace" ] ||
        fail "process ${task#/proc/} ($(tr '\0' ' ' <"$task/cmdline")) is left in the killed run's mount namespace"
done
grep -F "$WORK" /proc/self/mountinfo && fail "mounts are left on the host after the run was killed (above)"
echo "1. a run killed with SIGKILL left no process and no mount"

# --- 2. The cache removed while a run is inside --------------------------------------------------
before=$(contents "$repository")
start_run "$repository" "$cache" 3602
# As a user removes it: all of it (on this file system, where the repository is too).
rm -rf --one-file-system "$cache" 2>"$WORK/rm.log" || true
[ "$(contents "$repository")" = "$before" ] ||
    fail "removing the cache folder during a run changed the repository: $(diff <(echo "$before") <(contents "$repository"))"
[ ! -e "$cache" ] || fail "the cache folder could not be removed while a run was inside: $(cat "$WORK/rm.log")"
kill -KILL "$RUN"
wait "$RUN" 2>/dev/null || true
ends_within "$INSIDE" 100 || fail "the command inside the root still runs after its run was killed"
echo "2. removing the cache folder while a run was inside left the repository whole"

# --- 3. A half-made root with a folder mounted into it ---------------------------------------------
make_cache "$cache"
rm "$cache/root.made"
mkdir -p "$cache/root/mounted" "$WORK/outside"
echo "not the root's" >"$WORK/outside/file"
mount --bind "$WORK/outside" "$cache/root/mounted"
status=0
SIGIL_DEBIAN13_CACHE=$cache "$repository/scripts/debian13" true >"$WORK/half.log" 2>&1 || status=$?
umount "$cache/root/mounted"
[ "$(cat "$WORK/outside/file" 2>/dev/null)" = "not the root's" ] ||
    fail "removing the half-made root removed a folder mounted into it: $(cat "$WORK/half.log")"
[ "$status" -ne 0 ] && grep -q 'cannot remove the half-made root' "$WORK/half.log" ||
    fail "the run did not refuse to remove a half-made root with a folder mounted in it (status $status): $(cat "$WORK/half.log")"
echo "3. a half-made root with a folder mounted in it was not removed through it: $(tail -n1 "$WORK/half.log")"

# --- 4. A root folder the script did not make --------------------------------------------------------
rm -rf --one-file-system "$cache"
mkdir -p "$cache/root"
echo mine >"$cache/root/file"
status=0
SIGIL_DEBIAN13_CACHE=$cache "$repository/scripts/debian13" true >"$WORK/foreign.log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q 'was not made by this script' "$WORK/foreign.log" ||
    fail "a root folder the script did not make was not refused (status $status): $(cat "$WORK/foreign.log")"
[ "$(cat "$cache/root/file")" = mine ] || fail "a root folder the script did not make was changed"
echo "4. a root folder it did not make was left alone: $(tail -n1 "$WORK/foreign.log")"

# --- 5. The lock ------------------------------------------------------------------------------------
rm -rf --one-file-system "$cache"
mkdir -p "$cache"
echo "process 12345 (a test holding the lock)" >"$cache/lock"
(
    exec 8>>"$cache/lock"
    flock 8
    exec -a "$tag" sleep 3603
) &
runs+=($!)
for _ in $(seq 100); do pgrep -x -f "$tag 3603" >/dev/null && break; sleep 0.1; done
status=0
SIGIL_DEBIAN13_CACHE=$cache SIGIL_DEBIAN13_WAIT=1 "$repository/scripts/debian13" true >"$WORK/lock.log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q 'waiting for process 12345 (a test holding the lock), which is making the Debian 13 root' "$WORK/lock.log" &&
    grep -q 'gave up after 1 s waiting for process 12345' "$WORK/lock.log" ||
    fail "a run waiting for the lock did not say for whom, or did not give up (status $status): $(cat "$WORK/lock.log")"
echo "5. waiting for the lock: $(tr '\n' ' ' <"$WORK/lock.log")"

# --- 6. build/ as the repository owner's ----------------------------------------------------------
rm -rf --one-file-system "$cache"
make_cache "$cache"
owned="$WORK/owned-repository"
make_repository "$owned"
chown -R nobody:nogroup "$owned"
SIGIL_DEBIAN13_CACHE=$cache "$owned/scripts/debian13" bash -c : >"$WORK/owned.log" 2>&1 ||
    fail "a run in a repository of nobody's failed: $(cat "$WORK/owned.log")"
[ -d "$owned/build" ] && [ "$(stat -c %U "$owned/build")" = nobody ] ||
    fail "the run did not make build/ as the repository owner's: $(ls -ld "$owned/build" 2>&1)"
# Programs that put a link to the root's folder at build/, once, just as the script (or
# scripts/as-owner for it) makes it, then do what they were asked.
shims="$WORK/shims"
mkdir -p "$shims"
mkdir -m 1777 "$WORK/planted"
for tool in mkdir install; do
    cat >"$shims/$tool" <<EOF
#!/bin/bash
for argument; do
    case "\$argument" in
    build | */build) /usr/bin/mkdir "$WORK/planted/once" 2>/dev/null && ln -s "$WORK/root-folder" "\$argument" ;;
    esac
done
exec /usr/bin/$tool "\$@"
EOF
    chmod 755 "$shims/$tool"
done
# And one that puts it there, in place of the folder made, just as the run mounts the root's build/.
mkdir -p "$WORK/shims-mount"
cat >"$WORK/shims-mount/mount" <<EOF
#!/bin/bash
case "\${*: -1}" in
*/build) /usr/bin/mkdir "$WORK/planted/once" 2>/dev/null && mv "\${*: -1}" "\${*: -1}.moved" && ln -s "$WORK/root-folder" "\${*: -1}" ;;
esac
exec /usr/bin/mount "\$@"
EOF
chmod 755 "$WORK/shims-mount/mount"
expected_message() {
    case "$1" in
    *mounted*) echo "$owned/build was replaced by a link" ;;
    *) echo "build in $owned is a symbolic link (to $WORK/root-folder)" ;;
    esac
}
for row in "a link" "a link put there as it is made" "a link put there as it is mounted"; do
    rm -rf "$owned/build" "$owned/build.moved" "$WORK/root-folder" "$WORK/planted/once"
    mkdir -m 755 "$WORK/root-folder"
    echo "root's own" >"$WORK/root-folder/own"
    case "$row" in
    "a link")
        path=$PATH
        setpriv --reuid nobody --regid nogroup --clear-groups ln -s "$WORK/root-folder" "$owned/build"
        ;;
    *made) path="$shims:$PATH" ;;
    *mounted) path="$WORK/shims-mount:$PATH" ;;
    esac
    before=$(stat -c '%n %U %a' "$WORK/root-folder" "$WORK/root-folder"/*)
    status=0
    SIGIL_DEBIAN13_CACHE=$cache PATH=$path "$owned/scripts/debian13" bash -c 'touch inside build/inside' >"$WORK/link.log" 2>&1 || status=$?
    [ "$(stat -c '%n %U %a' "$WORK/root-folder" "$WORK/root-folder"/*)" = "$before" ] ||
        fail "with build/ $row to a folder of root's, the run changed that folder: $(ls -la "$WORK/root-folder")"
    [ "$status" -ne 0 ] && grep -qF "$(expected_message "$row")" "$WORK/link.log" ||
        fail "with build/ $row to a folder of root's, the run did not stop saying why (status $status): $(cat "$WORK/link.log")"
    [ ! -e "$owned/inside" ] || fail "with build/ $row to a folder of root's, the command ran"
done
echo "6. build/ made as the repository owner's; a link there, or put there as it is made or mounted, stopped the run: $(tail -n1 "$WORK/link.log")"

echo "PASS (debian13): SIGKILL, the cache removed during a run, a half-made root with a mount in it, a root not made here, the lock, build/ as the owner's"
