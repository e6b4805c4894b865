#!/usr/bin/env bash
# The Debian package made by CPack from the build tree: its dependencies come from the libraries
# the program really links (dpkg-shlibdeps), it recommends a help viewer, the desktop's opener that
# starts it (xdg-open) and Qt's Wayland platform plugin (so that a Wayland desktop runs it as a
# native client), and it holds the program and its files at their final places under /usr, with a
# desktop entry that names those places and not CPack's staging folder. The unpacked program must
# find every library it needs on this system. No X server is needed; it sits with the X tests
# because it packs the same build.
# Usage: package.sh path/to/build/sigilvault   (the build tree is the executable's folder)
set -euo pipefail

source "$(dirname "$0")/harness.bash"

use_build_tree "$1" CPackConfig.cmake
require_tools lintian dpkg-parsechangelog
root_folder=$(cd "$(dirname "$0")/../.." && pwd)
app_id=io.github.sigilvault.SigilVault

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" --config "$BUILD/CPackConfig.cmake") >"$WORK/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$WORK/cpack.log")"
debs=("$WORK"/out/sigil-vault_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single sigil-vault_*.deb: $(ls "$WORK/out")"
fi
deb=${debs[0]}
echo "built $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = sigil-vault ] || fail "the package is called '$(field Package)'"
[ -n "$(field Maintainer)" ] || fail "the package has no maintainer"
[ -n "$(field Description)" ] || fail "the package has no description"
[ "$(field Recommends)" = 'xchm, qt6-wayland, xdg-utils' ] ||
    fail "the package recommends '$(field Recommends)', not 'xchm, qt6-wayland, xdg-utils'"

# Computed dependencies: each library the program links, with a version, as dpkg-shlibdeps writes
# them; hand-written lists would miss one or pin the wrong version.
depends=$(field Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libssl3 libpugixml1v5 libstdc++6 libc6; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library"
done

dpkg-deb --contents "$deb" | awk '{print $6}' >"$WORK/contents"
for file in ./usr/bin/sigilvault ./usr/share/sigil-vault/sigilvault.chm \
    "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/man/man1/sigilvault.1.gz "./usr/share/icons/hicolor/48x48/apps/$app_id.png"; do
    grep -qx "$file" "$WORK/contents" || fail "the package lacks ${file#.}"
done

# Unpacked, the desktop entry names the places the package installs to.
dpkg-deb --extract "$deb" "$WORK/root"
desktop="$WORK/root/usr/share/applications/$app_id.desktop"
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

echo "PASS: $(basename "$deb") with computed dependencies, its files under /usr, a valid desktop entry, its" \
    "copyright and changelog, and no lintian error or warning"
