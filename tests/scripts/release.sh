#!/usr/bin/env bash
# scripts/release and scripts/rebuild-release: a release holds exactly what its commit builds, and
# its own source archive is enough to rebuild it and compare.
#  1. A picture copied into ui/assets/ and not committed is not in the release's binaries (the
#     build's list of pictures would compile in whatever the folder holds).
#  2. After a version bump, the release holds that version's files only: not the earlier version's
#     Debian 13 package, which the root's build folder keeps, and SHA256SUMS names none of them.
#  3. A CMakeCache.txt entry of an earlier configure in the checkout's build folder does not reach it.
#  4. A SOURCE_DATE_EPOCH exported in the shell does not take the place of the commit's time.
#  5. From the unpacked source archive alone (no git), scripts/rebuild-release rebuilds every binary
#     and says "same" for each line of SHA256SUMS, whatever its build folder or the shell hold; a line
#     whose digest is not the rebuilt file's says DIFFERS and fails the run.
#  6. The build information names the commit, the packages of both systems with the versions
#     dpkg-query gives, the Windows libraries' Debian versions and the digests of the files; a
#     rebuild with other tools says which.
# Rows 1 to 4 compare each release's binaries with those of a release made from a clean checkout.
# The builds are stand-ins that show what reaches a build: a "package" lists the pictures the build
# found, the entries of its CMake cache and the time it records; the stand-in Debian 13 root runs
# the command here, in a user namespace, with build/ bound to a folder per checkout path that
# outlives the run, as scripts/debian13's does. The scripts under test, scripts/source-date and scripts/artifact are
# the repository's.
# Usage: tests/scripts/release.sh   (as root or as another user: it needs no rights)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$(. /etc/os-release && echo "${ID:-} ${VERSION_ID:-}")" = "debian 12" ] ||
    { echo "tests/scripts/release.sh runs on Debian 12, where a release is made" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/sigil-release-test.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf --one-file-system "$WORK"' EXIT
export HOME="$WORK/home" TMPDIR="$WORK/tmp" STANDIN_CACHE="$WORK/root-cache"
mkdir -p "$HOME" "$TMPDIR" "$STANDIN_CACHE" "$WORK/bin"
export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.org GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.org
# The steps in the root go through sudo for a user who is not root: here that user's own rights do.
printf '#!/bin/sh\nexec "$@"\n' >"$WORK/bin/sudo"
chmod 755 "$WORK/bin/sudo"
export PATH="$WORK/bin:$PATH"

failures=()
fail() {
    echo "FAIL (release) $*" >&2
    failures+=("$1")
}

# --- The scratch repository ------------------------------------------------------------------------
repo="$WORK/checkout"
mkdir -p "$repo/scripts" "$repo/packaging" "$repo/ui/assets"
for script in release rebuild-release source-date build-tools artifact; do cp "$here/scripts/$script" "$repo/scripts/"; done
cp "$here/.gitattributes" "$here/.gitignore" "$repo/"
echo 'project(SigilVault VERSION 1.0.0 LANGUAGES CXX)' >"$repo/CMakeLists.txt"
printf 'GIF89a one' >"$repo/ui/assets/one.gif"
printf 'GIF89a two' >"$repo/ui/assets/two.gif"
cat >"$repo/scripts/setup" <<'EOF'
#!/bin/sh
# Nothing to install; the packages a build uses are two every Debian system has.
[ "${1:-}" != --list ] || printf 'bash\ncoreutils\n'
EOF
# What a build compiles in, written into the "package": the time, the pictures, the CMake cache.
cat >"$repo/packaging/made-of" <<'EOF'
#!/bin/bash
set -euo pipefail
echo "time ${SOURCE_DATE_EPOCH:?}"
echo "pictures: $(cd ui/assets && echo *)"
echo "cache: $(LC_ALL=C sort "$1" | tr '\n' ' ')"
EOF
cat >"$repo/packaging/build-deb.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(scripts/source-date)}"
version=$(sed -n 's/^project(SigilVault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p build/deb
# As CMake's cache: entries of an earlier configure stay, the options given are set again.
touch build/deb/CMakeCache.txt
{ grep -v '^SIGIL_BUILD_TESTS:' build/deb/CMakeCache.txt || true; echo 'SIGIL_BUILD_TESTS:BOOL=OFF'; } >build/deb/cache.new
mv build/deb/cache.new build/deb/CMakeCache.txt
packaging/made-of build/deb/CMakeCache.txt >"build/deb/sigil-vault_${version}+deb${STANDIN_RELEASE:-12}_amd64.deb"
EOF
cat >"$repo/scripts/windows" <<'EOF'
#!/bin/bash
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(scripts/source-date)}"
version=$(sed -n 's/^project(SigilVault VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for step in "$@"; do
    case "$step" in
    cache) mkdir -p "$STANDIN_CACHE/windows" && echo 'qt6-base (= 6.8.2+dfsg-9+deb13u2)' >"$STANDIN_CACHE/windows/versions" ;;
    versions) cat "$STANDIN_CACHE/windows/versions" ;;
    build) mkdir -p build/windows && touch build/windows/CMakeCache.txt ;;
    package)
        rm -f build/windows/SigilVault-*-win64.exe
        packaging/made-of build/windows/CMakeCache.txt >"build/windows/SigilVault-$version-win64.exe"
        ;;
    esac
done
EOF
# The stand-in root: the command runs here with a clean environment, build/ bound to the root's
# folder for this path, which keeps what earlier runs built.
cat >"$repo/scripts/debian13" <<'EOF'
#!/bin/bash
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
builds="$STANDIN_CACHE/build/$(printf '%s' "$here" | tr -c 'A-Za-z0-9._-' '_')"
[ "${1:-}" != --build-folder ] || { echo "$builds"; exit 0; }
mkdir -p "$builds" "$here/build"
exec unshare --map-root-user --mount bash -c 'mount --bind "$1" "$2/build" && cd "$2" && shift 2 && scripts/setup && exec "$@"' \
    enter "$builds" "$here" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin STANDIN_RELEASE=13 STANDIN_CACHE="$STANDIN_CACHE" "$@"
EOF
chmod 755 "$repo"/scripts/* "$repo"/packaging/*
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" commit -q -m "version 1.0.0" --date=@1700000000
GIT_COMMITTER_DATE=@1700000000 git -C "$repo" commit -q --amend --no-edit

# Makes a release of the checkout with the given environment; its log is $WORK/<name>.log.
release() {
    local name=$1
    shift
    (cd "$repo" && env "$@" scripts/release) >"$WORK/$name.log" 2>&1 ||
        { fail "$name: scripts/release failed: $(tail -n 5 "$WORK/$name.log")"; return 1; }
}
# The binaries' lines of a release's SHA256SUMS.
binaries() { grep -v -e '\.tar\.gz$' -e '\.buildinfo$' "$repo/release/$1/SHA256SUMS"; }
# What a release's binary was made of (the stand-in package's text).
made_of() { cat "$repo/release/$1/$2" 2>/dev/null || echo "(no $2)"; }

release clean
clean=$(binaries 1.0.0)
commit_time=$(git -C "$repo" log -1 --format=%ct)
made_of 1.0.0 sigil-vault_1.0.0+deb12_amd64.deb | grep -qx "time $commit_time" ||
    fail "0: the clean release's Debian 12 package does not record the commit's time: $(made_of 1.0.0 sigil-vault_1.0.0+deb12_amd64.deb)"

# --- 1. A picture that is not committed ------------------------------------------------------------
cp "$repo/ui/assets/one.gif" "$repo/ui/assets/new.gif"
if release picture; then
    [ "$(binaries 1.0.0)" = "$clean" ] ||
        fail "1: a picture not committed reached the release: $(made_of 1.0.0 sigil-vault_1.0.0+deb12_amd64.deb | grep pictures)"
fi
rm "$repo/ui/assets/new.gif"
echo "1. a picture not committed: the release's binaries are the clean checkout's"

# --- 3. A CMake cache entry of an earlier configure ------------------------------------------------
mkdir -p "$repo/build/deb"
echo 'SIGIL_STALE:STRING=from an earlier configure' >"$repo/build/deb/CMakeCache.txt"
if release stale-cache; then
    [ "$(binaries 1.0.0)" = "$clean" ] ||
        fail "3: an earlier configure's cache entry reached the release: $(made_of 1.0.0 sigil-vault_1.0.0+deb12_amd64.deb | grep cache)"
fi
rm -rf "$repo/build/deb"
echo "3. an earlier configure's CMake cache entry: the release's binaries are the clean checkout's"

# --- 4. SOURCE_DATE_EPOCH in the shell -------------------------------------------------------------
if release shell-time SOURCE_DATE_EPOCH=1; then
    [ "$(binaries 1.0.0)" = "$clean" ] ||
        fail "4: the shell's SOURCE_DATE_EPOCH took the place of the commit's time: $(made_of 1.0.0 sigil-vault_1.0.0+deb12_amd64.deb | grep time)"
fi
echo "4. SOURCE_DATE_EPOCH=1 in the shell: the release's binaries are the clean checkout's"

# --- 2. A version bump -----------------------------------------------------------------------------
sed -i 's/VERSION 1.0.0/VERSION 1.1.0/' "$repo/CMakeLists.txt"
git -C "$repo" commit -q -am "version 1.1.0"
release bump || true
expected=$(printf '%s\n' SHA256SUMS sigil-vault-1.1.0.tar.gz sigil-vault-1.1.0.buildinfo sigil-vault_1.1.0+deb12_amd64.deb \
    sigil-vault_1.1.0+deb13_amd64.deb SigilVault-1.1.0-win64.exe | LC_ALL=C sort)
held=$(ls -A "$repo/release/1.1.0" 2>/dev/null | LC_ALL=C sort)
[ "$held" = "$expected" ] || fail "2: release/1.1.0 holds other files than its version's: $(diff <(echo "$expected") <(echo "$held") | grep '^[<>]' | tr '\n' ' ')"
if grep -q '1\.0\.0' "$repo/release/1.1.0/SHA256SUMS" 2>/dev/null; then
    fail "2: SHA256SUMS of 1.1.0 names files of 1.0.0: $(grep '1\.0\.0' "$repo/release/1.1.0/SHA256SUMS" | tr '\n' ' ')"
fi
echo "2. after a version bump, release/1.1.0 holds: $(echo "$held" | tr '\n' ' ')"

# --- 6. The build information ----------------------------------------------------------------------
info="$repo/release/1.1.0/sigil-vault-1.1.0.buildinfo"
head_commit=$(git -C "$repo" rev-parse HEAD)
bash_version=$(dpkg-query -W -f='${Version}' bash)
field() { sed -n "/^$1:\$/,/^[^ ]/p" "$info" 2>/dev/null; }
grep -qx "Commit: $head_commit" "$info" 2>/dev/null || fail "6: the build information does not name the commit $head_commit"
for system in Debian-12 Debian-13; do
    field "Installed-Build-Depends-$system" | grep -qx " bash (= $bash_version)," ||
        fail "6: the build information's Installed-Build-Depends-$system does not give bash $bash_version: $(field "Installed-Build-Depends-$system" | head -n 5 | tr '\n' ' ')"
done
field Windows-Libraries | grep -qx ' qt6-base (= 6.8.2+dfsg-9+deb13u2)' ||
    fail "6: the build information does not give the Windows libraries' versions: $(field Windows-Libraries | tr '\n' ' ')"
for file in sigil-vault_1.1.0+deb12_amd64.deb SigilVault-1.1.0-win64.exe; do
    grep -qx " $(sha256sum <"$repo/release/1.1.0/$file" | cut -d' ' -f1) $(stat -c %s "$repo/release/1.1.0/$file") $file" "$info" 2>/dev/null ||
        fail "6: the build information has no digest and size for $file"
done
echo "6. the build information names the commit, both systems' packages, the Windows libraries and the digests"

# --- 5. Rebuilt from the release alone -------------------------------------------------------------
downloaded="$WORK/downloaded"
cp -r "$repo/release/1.1.0" "$downloaded"
tar -xzf "$downloaded/sigil-vault-1.1.0.tar.gz" -C "$WORK"
unpacked="$WORK/sigil-vault-1.1.0"
# An earlier build in the unpacked folder, with a stale cache entry: the rebuild must not use it.
mkdir -p "$unpacked/build/deb"
echo 'SIGIL_STALE:STRING=from an earlier configure' >"$unpacked/build/deb/CMakeCache.txt"
status=0
(cd "$unpacked" && SOURCE_DATE_EPOCH=1 scripts/rebuild-release "$downloaded/SHA256SUMS") >"$WORK/rebuild.log" 2>&1 || status=$?
words=$(awk '$1 == "same" || $1 == "record" || $1 == "DIFFERS" { print $1, $2 }' "$WORK/rebuild.log" 2>/dev/null | LC_ALL=C sort)
expected=$(printf '%s\n' "record sigil-vault-1.1.0.buildinfo" "same SigilVault-1.1.0-win64.exe" "same sigil-vault-1.1.0.tar.gz" \
    "same sigil-vault_1.1.0+deb12_amd64.deb" "same sigil-vault_1.1.0+deb13_amd64.deb" | LC_ALL=C sort)
[ "$status" -eq 0 ] && [ "$words" = "$expected" ] ||
    fail "5: the rebuild from the unpacked archive did not find every line the same (status $status): $(tail -n 12 "$WORK/rebuild.log" 2>/dev/null)"
grep -q 'Debian 12 (this machine): the same [0-9]* packages' "$WORK/rebuild.log" ||
    fail "5: the rebuild did not compare its tools with the build information's: $(grep -A3 'The tools' "$WORK/rebuild.log")"
echo "5. rebuilt from the unpacked archive, with an earlier build in it and SOURCE_DATE_EPOCH=1: $(echo "$words" | cut -d' ' -f1 | sort | uniq -c | tr -s ' \n' ' ')"

# A release whose Debian 13 line another build made, and whose record gives another bash.
sed -i "s/^[0-9a-f]*\(  sigil-vault_1.1.0+deb13_amd64.deb\)\$/$(printf '%064d' 0)\1/" "$downloaded/SHA256SUMS"
sed -i "s/^ bash (= [^)]*)/ bash (= 0.0-other)/" "$downloaded/sigil-vault-1.1.0.buildinfo"
status=0
(cd "$unpacked" && scripts/rebuild-release "$downloaded/SHA256SUMS" deb12 deb13) >"$WORK/differs.log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q '^DIFFERS *sigil-vault_1.1.0+deb13_amd64.deb' "$WORK/differs.log" &&
    grep -q '^same *sigil-vault_1.1.0+deb12_amd64.deb' "$WORK/differs.log" && grep -q '^not rebuilt *SigilVault-1.1.0-win64.exe' "$WORK/differs.log" ||
    fail "5: a line with another digest was not found to differ (status $status): $(tail -n 12 "$WORK/differs.log" 2>/dev/null)"
grep -q "Debian 12 (this machine): packages that differ from the release's build: bash $bash_version (the release: 0.0-other)" "$WORK/differs.log" ||
    fail "5: the rebuild did not say which of its tools differ from the release's: $(grep -A3 'The tools' "$WORK/differs.log")"
echo "5. a line with another digest: $(grep '^DIFFERS' "$WORK/differs.log" | cut -c1-60)…, status $status"

if [ ${#failures[@]} -gt 0 ]; then
    echo "FAIL (release): rows $(printf '%s\n' "${failures[@]%%:*}" | sort -u | tr '\n' ' ')" >&2
    exit 1
fi
echo "PASS (release): a picture not committed, a version bump, a stale CMake cache, the shell's SOURCE_DATE_EPOCH, a rebuild from the archive alone, the build information"
