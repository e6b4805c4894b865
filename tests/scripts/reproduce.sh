#!/usr/bin/env bash
# scripts/reproduce deb's comparison of the two builds:
#  1. Two builds of the same bytes pass; two that differ fail, and diffoscope shows what differs.
#  2. Run as root, the second build is nobody's: when it left a link in place of its package's folder,
#     to a folder only root may read that holds a file of the package's name, the comparison, made as
#     nobody, fails without printing that file.
# The package is made by a stand-in for packaging/build-deb.sh in a scratch repository holding the
# real scripts/reproduce; what it makes in the second clone is chosen by STANDIN (same, differ, link).
# Row 2 is root's (as another user, the second build is that user's own).
# Usage: tests/scripts/reproduce.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"

WORK=$(mktemp -d /var/tmp/sigil-reproduce-test.XXXXXX)
# (The second clone is nobody's, in here.)
chmod 755 "$WORK"
trap '[ -n "${KEEP:-}" ] || rm -rf --one-file-system "$WORK"' EXIT

fail() {
    echo "FAIL (reproduce): $*" >&2
    exit 1
}

repository="$WORK/repository"
mkdir -p "$repository/scripts" "$repository/packaging"
cp "$here/scripts/reproduce" "$here/scripts/artifact" "$repository/scripts/"
# The version scripts/reproduce names the package by, as the real CMakeLists.txt declares it.
echo 'project(SigilVault VERSION 1.0 LANGUAGES CXX)' >"$repository/CMakeLists.txt"
cat >"$repository/packaging/build-deb.sh" <<'EOF'
#!/bin/sh
mkdir -p build/deb
deb="build/deb/sigil-vault_1.0+deb$(. /etc/os-release && echo "$VERSION_ID")_$(dpkg --print-architecture).deb"
case "$STANDIN:$(pwd)" in
*"a second checkout"*)
    case "$STANDIN" in
    same) echo "the package of the commit" >"$deb" ;;
    differ) echo "another package" >"$deb" ;;
    link) rm -r build/deb && ln -s "$SECRET_FOLDER" build/deb ;;
    esac ;;
*) echo "the package of the commit" >"$deb" ;;
esac
EOF
chmod 755 "$repository/packaging/build-deb.sh"
echo build/ >"$repository/.gitignore"
git -C "$repository" init -q
git -C "$repository" add .
git -C "$repository" -c user.name=test -c user.email=test@example.org commit -qm "the stand-in"
# A folder only root may read, with a file there of the package's name.
export SECRET_FOLDER="$WORK/root-only"
mkdir -m 700 "$SECRET_FOLDER"
package="sigil-vault_1.0+deb$(. /etc/os-release && echo "$VERSION_ID")_$(dpkg --print-architecture).deb"
echo "SECRET of root" >"$SECRET_FOLDER/$package"

# Runs it with the stand-in making what $1 says in the second clone; the second clone goes into WORK.
reproduce() {
    rm -rf "$repository/build"
    STANDIN=$1 TMPDIR=$WORK "$repository/scripts/reproduce" deb >"$WORK/out" 2>&1
}

# --- 1. The same bytes, and others --------------------------------------------------------------------
reproduce same || fail "two builds of the same bytes did not pass: $(cat "$WORK/out")"
grep -qF "PASS: $package is the same bytes from both builds" "$WORK/out" ||
    fail "two builds of the same bytes did not say so: $(cat "$WORK/out")"
reproduce differ && fail "two builds that differ passed: $(cat "$WORK/out")"
grep -qF "FAIL: the two builds of $package differ" "$WORK/out" && grep -q '^+another package' "$WORK/out" ||
    fail "two builds that differ did not fail showing the difference: $(cat "$WORK/out")"
echo "1. the same bytes passed; builds that differ failed, diffoscope showing: $(grep '^[-+][a-z]' "$WORK/out" | tr '\n' ' ')"

if [ "$(id -u)" -ne 0 ]; then
    echo "PASS (reproduce, as $(id -un)): row 1; row 2 is root's (run this with sudo)"
    exit 0
fi

# --- 2. A link to a file of root's ----------------------------------------------------------------
status=0
reproduce link || status=$?
[ "$status" -ne 0 ] || fail "a second build with a link to a folder of root's passed: $(cat "$WORK/out")"
! grep -q 'SECRET of root' "$WORK/out" || fail "the comparison printed a file only root may read: $(cat "$WORK/out")"
echo "2. a second build with a link to a folder of root's failed without printing its file: $(tail -n1 "$WORK/out")"

echo "PASS (reproduce): the same bytes pass, others fail with the difference shown; run as root, the comparison is nobody's"
