#!/usr/bin/env bash
# The Debian package made by CPack from the build tree: its dependencies come from the libraries
# the program really links on this release (dpkg-shlibdeps), its version and file name say which
# Debian release it is for (1.2.0+deb13), it recommends a help viewer, the desktop's opener that
# starts it (xdg-open) and Qt's Wayland platform plugin (so that a Wayland desktop runs it as a
# native client), and it holds the program and its files at their final places under /usr, with a
# desktop entry that names those places and not CPack's staging folder. The unpacked program must
# find every library it needs on this system. Then apt installs it on a clean system of this release,
# with its dependencies alone, and the installed program, under an X server of the test's own,
# files a record and saves it on close.
# Usage: package.sh path/to/build/sigilvault   (the build tree is the executable's folder)
set -euo pipefail

source "$(dirname "$0")/harness.bash"
# The system's own tools it calls (ldconfig, chroot) are in sbin, which a user's PATH leaves out.
PATH="$PATH:/usr/sbin:/sbin"

use_build_tree "$1" CPackConfig.cmake
require_tools lintian dpkg-parsechangelog mmdebstrap unshare
root_folder=$(cd "$(dirname "$0")/../.." && pwd)
app_id=io.github.sigilvault.SigilVault
# The release this runs on: the package is built for it and installed on a clean system of it.
release_version=$(. /etc/os-release && echo "$VERSION_ID")
release_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Built with the umask many users have (002, which Debian 13 gives a user with a group of their own):
# the package's modes must not depend on it.
(cd "$BUILD" && umask 0002 && cpack -G DEB -B "$WORK/out" --config "$BUILD/CPackConfig.cmake") >"$WORK/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$WORK/cpack.log")"
debs=("$WORK"/out/sigil-vault_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single sigil-vault_*.deb: $(ls "$WORK/out")"
fi
deb=${debs[0]}
echo "built $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = sigil-vault ] || fail "the package is called '$(field Package)'"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ "$(field Version)" = "$project_version+deb$release_version" ] ||
    fail "the package's version is $(field Version), not $project_version+deb$release_version (Debian $release_version)"
[ "$(basename "$deb")" = "sigil-vault_$project_version+deb${release_version}_$(dpkg --print-architecture).deb" ] ||
    fail "the package's file is called $(basename "$deb")"
[ -n "$(field Maintainer)" ] || fail "the package has no maintainer"
[ -n "$(field Description)" ] || fail "the package has no description"
[ "$(field Recommends)" = 'xchm, qt6-wayland, xdg-utils' ] ||
    fail "the package recommends '$(field Recommends)', not 'xchm, qt6-wayland, xdg-utils'"

dpkg-deb --contents "$deb" | awk '{print $6}' >"$WORK/contents"
for file in ./usr/bin/sigilvault ./usr/share/sigil-vault/sigilvault.chm \
    "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/man/man1/sigilvault.1.gz "./usr/share/icons/hicolor/48x48/apps/$app_id.png"; do
    grep -qx "$file" "$WORK/contents" || fail "the package lacks ${file#.}"
done

# Unpacked, the desktop entry names the places the package installs to.
dpkg-deb --extract "$deb" "$WORK/root"
desktop="$WORK/root/usr/share/applications/$app_id.desktop"
# Computed dependencies: the package of this release that holds each library the program links, and
# the one holding the libcrypto it loads when the first digest is taken, each with a version, as
# dpkg-shlibdeps writes them; hand-written lists would miss one, pin the wrong version or name another
# release's package (Debian 13's Qt is libqt6core6t64, Debian 12's libqt6core6).
program="$WORK/root/usr/bin/sigilvault"
# The package that holds a file, under any of its names: dpkg knows it under the path it was packed
# with, which a merged /usr gives a second name (/lib or /usr/lib).
owner() {
    local real candidate
    real=$(readlink -f "$1")
    for candidate in "$1" "$real" "${1#/usr}" "${real#/usr}" "/usr${1#/usr}" "/usr${real#/usr}"; do
        dpkg-query --search "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 | grep . && return
    done
    fail "no package of this system holds $1"
}
# The libraries whose functions the program calls (dpkg-shlibdeps leaves out one linked but unused,
# as a sanitizer build's libGLX may be).
libraries=()
for soname in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libpugixml.so.1 libstdc++.so.6 libc.so.6; do
    objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }' | grep -qx "$soname" ||
        fail "the packaged program does not link $soname"
    path=$(ldd "$program" | awk -v s="$soname" '$1 == s { print $3 }')
    [ -n "$path" ] || fail "the packaged program's $soname is not found on this system"
    libraries+=("$(owner "$path")")
done
libcrypto=$(ldconfig -p | awk '$1 == "libcrypto.so.3" && /x86-64/ { print $NF; exit }')
[ -n "$libcrypto" ] || fail "this system has no libcrypto.so.3"
libraries+=("$(owner "$libcrypto")")
depends=$(field Depends)
echo "Depends: $depends"
for library in "${libraries[@]}"; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library"
done

grep -qx 'Exec=/usr/bin/sigilvault' "$desktop" || fail "the packaged entry runs $(grep '^Exec=' "$desktop")"
grep -qx 'Path=/usr/share/sigil-vault' "$desktop" || fail "the packaged entry starts in $(grep '^Path=' "$desktop")"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the packaged entry"
! ldd "$WORK/root/usr/bin/sigilvault" | grep -q 'not found' \
    || fail "the packaged program misses libraries: $(ldd "$WORK/root/usr/bin/sigilvault" | grep 'not found')"

# The copyright and the changelog Debian asks of every package: the license is the repository's,
# and the changelog's latest entry is this version.
doc="$WORK/root/usr/share/doc/sigil-vault"
[ -f "$doc/copyright" ] || fail "the package has no usr/share/doc/sigil-vault/copyright"
licence=$(sed -n '/^ Permission is hereby granted/,$p' "$doc/copyright" | sed 's/^ //; s/^\.$//')
expected=$(sed -n '/^Permission is hereby granted/,$p' "$root_folder/LICENSE")
[ "$licence" = "$expected" ] || fail "the license in the package's copyright is not that of LICENSE"
[ -f "$doc/changelog.gz" ] || fail "the package has no usr/share/doc/sigil-vault/changelog.gz"
logged=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$logged" = "$(field Version)" ] \
    || fail "the changelog's latest entry is $logged, the package $(field Version): add an entry to packaging/changelog"

# Debian's own checks of a package: no error and no warning (info and pedantic tags are advice).
lintian --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 || fail "lintian: $(cat "$WORK/lintian.log")"
grep -E '^[EW]: ' "$WORK/lintian.log" && fail "lintian reports errors or warnings"
cat "$WORK/lintian.log"

# --- Installed with apt on a clean system of this release --------------------------------------------

# A minimal system of this release (Debian's essential packages and apt), made once per machine and
# user and kept as a tarball; each run unpacks a fresh copy. Each command in it runs in a mount
# namespace of its own, so whatever it mounts goes away with it, and removing the copy cannot reach
# the host's /dev. A user who is not root is root in a user namespace of their own instead, as
# mmdebstrap's unshare mode is: their own user id is its root and their subordinate ids
# (/etc/subuid, /etc/subgid) are its other users, which apt and dpkg need.
as_root=true
[ "$(id -u)" -eq 0 ] || as_root=false
if ! $as_root; then
    require_tools newuidmap newgidmap
    me=$(id -un)
    grep -qs "^\($me\|$(id -u)\):" /etc/subuid && grep -qs "^\($me\|$(id -u)\):" /etc/subgid ||
        fail "the user $me has no subordinate user and group ids, which a clean system needs when it is made without root (sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $me)"
    unshare --user --map-root-user --map-auto true 2>"$WORK/unshare.log" ||
        fail "this user may not make a user namespace, which a clean system needs when it is made without root: $(cat "$WORK/unshare.log")"
fi
# Runs a command as root in this user's user namespace (as root: as it is).
as_clean_root() {
    if $as_root; then
        "$@"
    else
        unshare --user --map-root-user --map-auto "$@"
    fi
}
clean_cache=${SIGIL_CLEAN_SYSTEM_CACHE:-$HOME/.cache/sigil-vault-clean-system}
clean_tar="$clean_cache/$release_codename.tar"
if [ ! -f "$clean_tar" ]; then
    mkdir -p "$clean_cache"
    echo "making a clean Debian $release_version system in $clean_tar"
    mirror=http://deb.debian.org/debian
    # With no descriptor but the standard three open: mmdebstrap hands apt a pipe of the lowest free
    # number, which apt's hook (run by dash, which reads one digit) cannot take from 10 up.
    python3 -c 'import os, sys; os.closerange(3, os.sysconf("SC_OPEN_MAX")); os.execvp(sys.argv[1], sys.argv[1:])' \
        mmdebstrap --mode="$($as_root && echo root || echo unshare)" --variant=apt --format=tar \
        "$release_codename" "$clean_tar.part" "$mirror" \
        "deb $mirror $release_codename-updates main" \
        "deb http://deb.debian.org/debian-security $release_codename-security main" >"$WORK/mmdebstrap.log" 2>&1 ||
        fail "mmdebstrap could not make a clean Debian $release_version system: $(tail -n 5 "$WORK/mmdebstrap.log")"
    mv "$clean_tar.part" "$clean_tar"
fi
clean="$WORK/clean"
mkdir "$clean"
# Its files belong to its own users, some of them subordinate ids when made without root: they are
# unpacked, and removed at the end, as its root. Its device nodes are the host's /dev, mounted.
as_clean_root tar -xf "$clean_tar" -C "$clean" --exclude='./dev/*' || fail "cannot unpack $clean_tar"
remove_clean() { remove_tree "$clean" as_clean_root; }
BEFORE_CLEANUP+=(remove_clean)
as_clean_root cp -L /etc/resolv.conf "$clean/etc/resolv.conf"
as_clean_root cp "$deb" "$clean/tmp/"
# Runs a command in the clean system, as root, with /proc, /dev and a shared-memory tmpfs mounted.
# Every step execs the next, so the command keeps the process id the caller started. In a chroot,
# whose / is no mount point, the propagation cannot be changed: the chroot's mounts are private. In
# a user namespace, a new /proc could only be mounted in a process namespace of its own, where the
# program would not have the process id the caller knows it by (nor the one its window names), so
# it gets the host's; /dev comes with what is mounted under it, which a user namespace may not part.
if $as_root; then
    propagation=private
    mountpoint -q / || propagation=unchanged
    namespaces=(unshare --mount --propagation "$propagation")
    proc=new
else
    namespaces=(unshare --user --map-root-user --map-auto --mount)
    proc=host
fi
in_clean=("${namespaces[@]}" /bin/sh -c '
    root=$1 proc=$2; shift 2
    if [ "$proc" = new ]; then mount -t proc proc "$root/proc"; else mount --rbind /proc "$root/proc"; fi &&
        mount --rbind /dev "$root/dev" && mount -t tmpfs -o mode=1777 shm "$root/dev/shm" &&
        exec chroot "$root" "$@"' sh "$clean" "$proc"
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)
in_clean() { "${in_clean[@]}" "$@"; }
in_clean apt-get update >"$WORK/apt.log" 2>&1 || fail "apt-get update failed on the clean system: $(tail -n 5 "$WORK/apt.log")"
# What it depends on, and nothing that it only recommends: the program needs no more to run.
in_clean env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" \
    >>"$WORK/apt.log" 2>&1 || fail "apt could not install the package on a clean system: $(tail -n 20 "$WORK/apt.log")"
echo "apt installed $(grep -c '^Setting up' "$WORK/apt.log") packages on the clean system, the package among them"

# The installed program, started as its desktop entry starts it, files a record and saves it on close.
# A sanitizer build's package runs with the test's sanitizer options, its suppressions copied along.
sanitizer_options=
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    value=${!name:-}
    [ -n "$value" ] || continue
    if [[ "$value" =~ suppressions=([^:]*) ]]; then
        cp "${BASH_REMATCH[1]}" "$clean/tmp/$name.supp"
        value=${value/"${BASH_REMATCH[1]}"/"/tmp/$name.supp"}
    fi
    sanitizer_options+=" $name=$value"
done
start_xvfb
as_clean_root mkdir -m 700 "$clean/tmp/runtime"
"${in_clean[@]}" /bin/sh -c "cd /usr/share/sigil-vault && exec env DISPLAY=$DISPLAY QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR=/tmp/runtime$sanitizer_options /usr/bin/sigilvault" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window "$WORK/app.log" "the installed program" 30
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || fail "cannot focus the installed program's window"
measure_layout
click_box comboBox1
type_text "Packaged"
click_box textBox1
type_text "apt-installed"
click_ok
# (Called as a condition, so that its own message, not set -e, tells how the program ended.)
close_program || fail "the installed program did not close cleanly"
data="$clean/root/.config/svdefaults.xml"
[ -f "$data" ] || fail "the installed program saved no data file on close: $(cat "$WORK/app.log")"
grep -q '<Program>Packaged</Program>' "$data" || fail "the saved data file lacks the record: $(cat "$data")"
grep -q "<MD5>$(md5_of apt-installed)</MD5>" "$data" || fail "the saved record lacks the text's MD5: $(cat "$data")"

echo "PASS: $(basename "$deb") with computed dependencies, its files under /usr, a valid desktop entry, its" \
    "copyright and changelog, and no lintian error or warning; installed by apt on a clean Debian" \
    "$release_version, it filed a record and saved it on close"
