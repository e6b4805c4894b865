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
#  7. TERM or HUP to the script, or TERM to its process group, reaches the command's TERM trap, and
#     the script ends with the command's status; SIGINT and SIGQUIT to the command end it (they are
#     not ignored).
#  8. A root whose dpkg was stopped halfway is repaired before scripts/setup, also when another
#     process holds dpkg's lock for a while.
#  9. Repositories at a/b-c, a/b_c and a/b/c have a build folder each.
# The root is a small stand-in made of the host's own programs (bash, coreutils, util-linux, and for
# 7 dpkg), enough for a run to mount it, enter it and wait; the repository is a scratch one holding the script under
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

# Copies the host's programs, with their libraries, into a stand-in root.
copy_programs() {
    local root=$1 program library
    shift
    for program in "$@"; do
        program=$(readlink -f "$(command -v "$program")")
        cp "$program" "$root/usr/${program#/usr/}"
        for library in $(ldd "$program" 2>/dev/null | grep -o '/[^ ]*'); do
            library=/usr/${library#/usr/}
            mkdir -p "$root$(dirname "$library")"
            cp -L "$library" "$root$library"
        done
    done
}

# The stand-in root: the programs a run calls inside (chroot and env to enter, bash, umount to
# detach the host's tree, sleep), their libraries, and the folders a run mounts on.
make_root() {
    local root=$1
    mkdir -p "$root"/{usr/bin,usr/sbin,usr/lib,usr/lib64,proc,sys,dev,tmp,mnt,etc,root}
    ln -s usr/bin "$root/bin"
    ln -s usr/sbin "$root/sbin"
    ln -s usr/lib "$root/lib"
    ln -s usr/lib64 "$root/lib64"
    touch "$root/etc/resolv.conf"
    copy_programs "$root" bash env chroot umount sleep touch cat
    ln -s bash "$root/usr/bin/sh"
}

# dpkg in a stand-in root, as a dpkg stopped halfway leaves it: a package unpacked and not yet
# configured in the status file, and a journal entry that says it was being configured.
add_interrupted_dpkg() {
    local root=$1 admin=$1/var/lib/dpkg
    # dpkg itself, and the programs it wants on the PATH before it does anything.
    copy_programs "$root" dpkg dpkg-query dpkg-deb rm tar diff ldconfig start-stop-daemon
    mkdir -p "$admin"/{updates,info,triggers}
    touch "$admin/available" "$admin/info/sigil-stand-in.list" "$admin/info/sigil-stand-in.md5sums"
    printf '%s\n' 'Package: sigil-stand-in' 'Status: install ok unpacked' 'Priority: optional' 'Section: misc' \
        'Maintainer: Sigil Vault tests <tests@invalid>' 'Architecture: all' 'Version: 1' \
        'Description: a package that a stopped dpkg left halfway' >"$admin/status"
    sed 's/^Status: .*/Status: install ok half-configured/' "$admin/status" >"$admin/updates/0000"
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

# What a run is started with: as it is, or (setsid) in a process group of its own.
launch=(env)
# Starts a run of the repository's script on the cache that waits inside the root; waits until it
# is inside (its command has written "inside" into the repository) and puts the process id of the
# waiting command, as the host sees it, in INSIDE. The command is a shell's, given, or by default one
# that writes "inside" and becomes the waiting command; the waiting command is named "$tag $mark".
start_run() {
    local repository=$1 cache=$2 mark=$3 command=${4:-'touch inside && exec -a "$0" sleep "$1"'} _
    rm -f "$repository/inside"
    SIGIL_DEBIAN13_CACHE=$cache "${launch[@]}" "$repository/scripts/debian13" bash -c "$command" "$tag" "$mark" \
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

. "$here/tests/scripts/processes.bash"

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
. "$here/tests/scripts/planted_links.bash"
shims="$WORK/shims"
mkdir -m 1777 "$WORK/planted"
link_planting_shims "$shims" build "$WORK/root-folder" "$WORK/planted/once"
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

# --- 7. Signals ------------------------------------------------------------------------------------
# Told to end (TERM from a CI runner, HUP from a closed terminal), the script passes TERM on to the
# command, whose trap runs, and ends once the command has, with its status; so too when the signal
# goes to the run's whole process group (timeout, a terminal), and the command ends at once. SIGINT
# and SIGQUIT have their default handling in the command, as outside the root: either ends it.
rm -rf --one-file-system "$cache"
make_cache "$cache"
repository="$WORK/signals"
make_repository "$repository"
# A SIGQUIT leaves no core file in the repository.
ulimit -c 0
# shellcheck disable=SC2016
trapping='trap "touch trapped; exit 42" TERM; touch inside; exec -a "$0" sleep "$1" & wait'
mark=3610
for row in "TERM script 42" "HUP script 42" "TERM group 42" "INT command 130" "QUIT command 131"; do
    read -r signal target expected <<<"$row"
    rm -f "$repository/trapped"
    if [ "$target" = group ]; then
        launch=(setsid)
        start_run "$repository" "$cache" "$mark" "$trapping"
        launch=(env)
        kill -s "$signal" -- "-$RUN"
    elif [ "$target" = script ]; then
        start_run "$repository" "$cache" "$mark" "$trapping"
        kill -s "$signal" "$RUN"
    else
        start_run "$repository" "$cache" "$mark"
        kill -s "$signal" "$INSIDE"
    fi
    ends_within "$RUN" 100 || fail "SIG$signal to the $target: the run still runs: $(cat "$WORK/run-$mark.log")"
    status=0
    wait "$RUN" || status=$?
    [ "$status" -eq "$expected" ] ||
        fail "SIG$signal to the $target: the run ended with status $status, not the command's $expected: $(cat "$WORK/run-$mark.log")"
    [ "$target" = command ] || [ -f "$repository/trapped" ] ||
        fail "SIG$signal to the $target: the command's TERM trap did not run: $(cat "$WORK/run-$mark.log")"
    ends_within "$INSIDE" 100 || fail "SIG$signal to the $target: the command inside the root still runs after its run ended"
    mark=$((mark + 1))
done
echo "7. TERM and HUP to the script, TERM to its process group reached the command's trap (status 42), SIGINT and SIGQUIT ended the command (130, 131)"

# --- 8. A dpkg stopped halfway ---------------------------------------------------------------------
# A root whose dpkg was stopped halfway is repaired (dpkg --configure -a) before scripts/setup, which
# (as apt does) refuses to work from an interrupted database. If another process holds dpkg's lock
# (another run installing), the run waits for it, says so, and repairs once the lock is free.
repository="$WORK/dpkg"
make_repository "$repository"
cat >"$repository/scripts/setup" <<'EOF'
#!/bin/bash
for entry in /var/lib/dpkg/updates/*; do
    [[ ${entry##*/} =~ ^[0-9]+$ ]] || continue
    echo "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem." >&2
    exit 100
done
[ "$(dpkg-query -W -f='${Status}' sigil-stand-in)" = "install ok installed" ] || {
    echo "scripts/setup: sigil-stand-in is not installed" >&2
    exit 1
}
EOF
admin="$cache/root/var/lib/dpkg"
for holder in none another-process; do
    add_interrupted_dpkg "$cache/root"
    log="$WORK/dpkg-$holder.log"
    if [ "$holder" = another-process ]; then
        # dpkg's lock is a POSIX record lock on lock-frontend, as apt and dpkg take it.
        touch "$admin/lock-frontend"
        python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "w"); fcntl.lockf(lock, fcntl.LOCK_EX); open(sys.argv[2], "w").close(); time.sleep(3600)' \
            "$admin/lock-frontend" "$WORK/locked" &
        locker=$!
        runs+=("$locker")
        for _ in $(seq 100); do [ -f "$WORK/locked" ] && break; sleep 0.1; done
    fi
    SIGIL_DEBIAN13_CACHE=$cache "$repository/scripts/debian13" bash -c : >"$log" 2>&1 &
    RUN=$!
    runs+=("$RUN")
    if [ "$holder" = another-process ]; then
        for _ in $(seq 300); do grep -q 'another run is installing packages' "$log" && break; ended "$RUN" && break; sleep 0.1; done
        grep -q 'another run is installing packages in the Debian 13 root; waiting for it' "$log" ||
            fail "a run that found dpkg's lock taken did not say that it waits: $(cat "$log")"
        kill "$locker"
        wait "$locker" 2>/dev/null || true
    fi
    ends_within "$RUN" 300 || fail "the run with an interrupted dpkg ($holder holding the lock) did not end: $(cat "$log")"
    status=0
    wait "$RUN" || status=$?
    [ "$status" -eq 0 ] && grep -q 'dpkg had been stopped halfway in the Debian 13 root; dpkg --configure -a finished its work' "$log" ||
        fail "a root with an interrupted dpkg ($holder holding the lock) was not repaired before setup (status $status): $(cat "$log")"
    [ "$(dpkg-query --admindir="$admin" -W -f='${Status}' sigil-stand-in)" = "install ok installed" ] ||
        fail "the package dpkg left halfway is not configured: $(dpkg-query --admindir="$admin" -W -f='${Status}' sigil-stand-in)"
done
echo "8. an interrupted dpkg was repaired before setup, also after waiting for another holder of its lock"

# --- 9. One build folder per repository -------------------------------------------------------------
# Paths that differ only where the folder's name has no letter for them each get their own build
# folder, the one --build-folder names.
for path in a/b-c a/b_c a/b/c; do
    make_repository "$WORK/$path"
    # shellcheck disable=SC2016
    SIGIL_DEBIAN13_CACHE=$cache "$WORK/$path/scripts/debian13" bash -c 'touch "build/from-${PWD##*/}"; echo build/* >seen' \
        >"$WORK/build-folder.log" 2>&1 || fail "the run in $WORK/$path failed: $(cat "$WORK/build-folder.log")"
done
for path in a/b-c a/b_c a/b/c; do
    [ "$(cat "$WORK/$path/seen")" = "build/from-${path##*/}" ] ||
        fail "the repository $path shares its build folder with another: it holds $(cat "$WORK/$path/seen")"
    folder=$(SIGIL_DEBIAN13_CACHE=$cache "$WORK/$path/scripts/debian13" --build-folder)
    [ "$(ls "$folder")" = "from-${path##*/}" ] || fail "--build-folder for $path names $folder, which holds: $(ls "$folder")"
done
echo "9. a/b-c, a/b_c and a/b/c have a build folder each, as --build-folder names them"

echo "PASS (debian13): SIGKILL, the cache removed during a run, a half-made root with a mount in it, a root not made here, the lock, build/ as the owner's, signals, an interrupted dpkg, one build folder per repository"
