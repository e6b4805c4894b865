#!/usr/bin/env bash
# What a script run as root puts into a checkout, it puts there as the checkout's owner, and never
# through a link (scripts/as-owner, and sudo scripts/windows copying the installer with it):
#  1. Folders and files are made as the owner's (the file with its bytes, mode 644), and a link in
#     place of the file's name is replaced, not written through.
#  2. A build/ or build/windows/ that is a link to a folder outside the checkout (root's, when run as
#     root) stops it with a message naming the link; that folder keeps its owner, mode and files.
#  3. It copies no link, and what it runs as the owner has nothing of the caller's open.
#  4. sudo scripts/windows package makes build/windows/ and copies the installer as the owner's,
#     removing an earlier version's.
#  5. sudo scripts/windows with build/windows/ or build/ a link to a root folder, or with the link put
#     there just as the script makes build/windows/ (as a program of the owner's could), stops before
#     the build, saying why, and the root folder is not chowned or written into.
# Run as root, the checkout belongs to nobody and the folder outside to root; run by another user,
# both are that user's, and rows 4 and 5 (scripts/windows needs root on this release) are root's.
# scripts/windows runs with a stand-in for scripts/debian13 that "builds" an installer in a folder
# of root's, as the build in the Debian 13 root does.
# Usage: tests/scripts/as-owner.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"

WORK=$(mktemp -d /var/tmp/sigil-as-owner-test.XXXXXX)
chmod 755 "$WORK"
trap '[ -n "${KEEP:-}" ] || rm -rf --one-file-system "$WORK"' EXIT

fail() {
    echo "FAIL (as-owner): $*" >&2
    exit 1
}

as_root=false
[ "$(id -u)" -ne 0 ] || as_root=true
if $as_root; then
    owner=nobody:nogroup
else
    owner=$(id -u):$(id -g)
fi
owner_uid=$(id -u "${owner%:*}")

# A checkout holding the scripts under test, and the owner's.
n=0
make_checkout() {
    n=$((n + 1))
    checkout="$WORK/checkout-$n"
    mkdir -p "$checkout/scripts"
    cp "$here/scripts/as-owner" "$here/scripts/windows" "$checkout/scripts/"
    chown -R "$owner" "$checkout"
}
# A folder outside the checkout, the caller's (root's as root), with a file in it; and its state.
make_outside() {
    outside="$WORK/outside-$n"
    mkdir -m 755 "$outside"
    echo "not the checkout's" >"$outside/own"
}
state() { (cd "$1" && stat -c '%n %u %a' . * && md5sum own); }
# Runs a command as the checkout's owner (a link put there as a program of the owner's puts it).
owner_does() {
    if $as_root; then setpriv --reuid "${owner%:*}" --regid "${owner#*:}" --clear-groups "$@"; else "$@"; fi
}

# --- 1. Folders and files as the owner's ------------------------------------------------------------
make_checkout
make_outside
echo "what root made" >"$WORK/made"
chmod 600 "$WORK/made"
owner_does mkdir -p "$checkout/build/windows"
owner_does ln -s "$outside/own" "$checkout/build/windows/made"
for folder in build/windows/deeper build/windows; do
    "$checkout/scripts/as-owner" copy "$WORK/made" "$folder" >"$WORK/out" 2>&1 ||
        fail "copying into $folder failed: $(cat "$WORK/out")"
done
for path in build build/windows build/windows/deeper build/windows/deeper/made build/windows/made; do
    [ "$(stat -c %u "$checkout/$path")" = "$owner_uid" ] || fail "$path is $(stat -c %U "$checkout/$path")'s, not the owner's"
done
[ ! -L "$checkout/build/windows/made" ] || fail "the link in place of the copy's name is still there"
cmp -s "$WORK/made" "$checkout/build/windows/made" && cmp -s "$WORK/made" "$checkout/build/windows/deeper/made" ||
    fail "a copy has other bytes than the file"
[ "$(stat -c %a "$checkout/build/windows/made")" = 644 ] || fail "the copy's mode is $(stat -c %a "$checkout/build/windows/made")"
[ "$(cat "$outside/own")" = "not the checkout's" ] || fail "the copy was written through the link in place of its name"
echo "1. folders and files made as the owner's; a link in place of a file's name replaced"

# --- 2. A link on the way -------------------------------------------------------------------------
# The link's place, and the command run through it.
rows=(
    "build/windows|mkdir build/windows"
    "build/windows|copy $WORK/made build/windows"
    "build|mkdir build/windows"
    "build|copy $WORK/made build/windows"
)
for row in "${rows[@]}"; do
    link=${row%%|*}
    read -ra command <<<"${row#*|}"
    make_checkout
    make_outside
    before=$(state "$outside")
    owner_does mkdir -p "$(dirname "$checkout/$link")"
    owner_does ln -s "$outside" "$checkout/$link"
    status=0
    "$checkout/scripts/as-owner" "${command[@]}" >"$WORK/out" 2>&1 || status=$?
    [ "$status" -ne 0 ] && grep -q "$link in $checkout is a symbolic link (to $outside)" "$WORK/out" ||
        fail "with $link a link, 'as-owner ${command[*]}' did not stop, naming it (status $status): $(cat "$WORK/out")"
    [ "$(state "$outside")" = "$before" ] ||
        fail "with $link a link, 'as-owner ${command[*]}' changed the folder it points to: $(diff <(echo "$before") <(state "$outside"))"
done
echo "2. a link at build/ or build/windows/ stops it: $(cat "$WORK/out")"

# --- 3. No link copied, nothing of the caller's open --------------------------------------------------
make_checkout
ln -s "$WORK/made" "$WORK/made-link"
"$checkout/scripts/as-owner" copy "$WORK/made-link" build >"$WORK/out" 2>&1 && fail "a link was copied"
grep -q 'is not a plain file' "$WORK/out" || fail "copying a link was refused without saying why: $(cat "$WORK/out")"
[ ! -e "$checkout/build/made-link" ] || fail "a link was copied"
exec 7<"$WORK/made"
seen=$("$checkout/scripts/as-owner" run sh -c 'id -u; ls /proc/self/fd | tr "\n" " "')
exec 7<&-
[ "$(head -n1 <<<"$seen")" = "$owner_uid" ] || fail "as-owner run ran as user $(head -n1 <<<"$seen"), not the owner"
[ "$(tail -n1 <<<"$seen")" = "0 1 2 3 " ] || fail "as-owner run left open descriptors other than the standard ones: $(tail -n1 <<<"$seen") (3 is ls's own)"
echo "3. no link copied; run as the owner with the standard descriptors alone"

if ! $as_root; then
    echo "PASS (as-owner, as $(id -un)): rows 1 to 3; rows 4 and 5 run scripts/windows, which on this release needs root (run this with sudo)"
    exit 0
fi

# --- scripts/windows -------------------------------------------------------------------------------
builds="$WORK/root-builds"
mkdir -m 700 "$builds"
# The stand-in: the folder of the root's builds, and a build that makes an installer there.
standin_debian13() {
    cat >"$checkout/scripts/debian13" <<EOF
#!/bin/sh
[ "\$1" = --build-folder ] && { echo "$builds"; exit 0; }
echo "\$*" >"$builds/ran"
mkdir -p "$builds/windows" && echo "installer $n" >"$builds/windows/SigilVault-9.9-win64.exe"
EOF
    chmod 755 "$checkout/scripts/debian13"
    rm -rf "$builds/ran" "$builds/windows"
}
windows() { (cd "$checkout" && SOURCE_DATE_EPOCH=1 PATH="$1" scripts/windows package) >"$WORK/out" 2>&1; }

# --- 4. The installer copied as the owner's ------------------------------------------------------------
make_checkout
standin_debian13
windows "$PATH" || fail "scripts/windows package failed: $(cat "$WORK/out")"
for path in build build/windows build/windows/SigilVault-9.9-win64.exe; do
    [ "$(stat -c %u "$checkout/$path")" = "$owner_uid" ] || fail "$path is $(stat -c %U "$checkout/$path")'s, not the owner's"
done
cmp -s "$builds/windows/SigilVault-9.9-win64.exe" "$checkout/build/windows/SigilVault-9.9-win64.exe" ||
    fail "the installer in build/windows/ is not the one built"
owner_does touch "$checkout/build/windows/SigilVault-0.1-win64.exe"
windows "$PATH" || fail "scripts/windows package failed the second time: $(cat "$WORK/out")"
[ "$(cd "$checkout/build/windows" && echo *)" = SigilVault-9.9-win64.exe ] ||
    fail "build/windows/ holds $(cd "$checkout/build/windows" && echo *), not the new installer alone"
echo "4. scripts/windows package: build/windows/ and the installer made as the owner's, an earlier installer removed"

# --- 5. A link to a root folder --------------------------------------------------------------------
# The race: programs that put a link to the root folder at build/windows, once, just as the script
# (or scripts/as-owner for it) makes that folder, then do what they were asked.
. "$here/tests/scripts/planted_links.bash"
shims="$WORK/shims"
mkdir -m 1777 "$WORK/planted"
make_shims() {
    rmdir "$WORK/planted/once" 2>/dev/null || true
    link_planting_shims "$shims" build/windows "$outside" "$WORK/planted/once"
}
for link in build/windows build "build/windows, put there as it is made"; do
    make_checkout
    make_outside
    standin_debian13
    path=$PATH
    case "$link" in
    *"as it is made")
        make_shims
        path="$shims:$PATH"
        ;;
    *)
        owner_does mkdir -p "$(dirname "$checkout/$link")"
        owner_does ln -s "$outside" "$checkout/$link"
        ;;
    esac
    before=$(state "$outside")
    status=0
    windows "$path" || status=$?
    [ "$(state "$outside")" = "$before" ] ||
        fail "with $link a link to a root folder, scripts/windows changed that folder: $(diff <(echo "$before") <(state "$outside"))"
    [ "$status" -ne 0 ] && grep -Eq "build(/windows)? in $checkout is a symbolic link \(to $outside\)" "$WORK/out" ||
        fail "with $link a link to a root folder, scripts/windows did not stop saying why (status $status): $(cat "$WORK/out")"
    [ ! -e "$builds/ran" ] || fail "with $link a link, scripts/windows ran the build before stopping"
done
echo "5. scripts/windows with a link to a root folder at build/windows/ or build/, or put there as it is made, stopped: $(cat "$WORK/out")"

echo "PASS (as-owner): as the owner's, replacing a link; a link on the way stops it; scripts/windows copies its installer that way and stops at a link before building"
