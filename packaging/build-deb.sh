#!/usr/bin/env bash
# Builds the Debian package of a release build for the Debian release this runs on:
# build/deb/sigil-vault_<version>+deb<N>_<arch>.deb (+deb12 on Debian 12, +deb13 on Debian 13).
# Install it with:  sudo apt-get install ./build/deb/sigil-vault_*.deb
# Usage: packaging/build-deb.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/setup
# Every time the package records is the commit's, so that every build of it gives the same bytes.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(scripts/source-date)}"
export SOURCE_DATE_EPOCH
cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGIL_BUILD_TESTS=OFF -DSIGIL_BUILD_BENCH=OFF
cmake --build build/deb -j"$(nproc)"
# The package's own members take their modes from the files CPack writes for them: those of a umask
# that lets only the owner write.
(cd build/deb && umask 022 && cpack -G DEB)
ls -1 "$here"/build/deb/sigil-vault_*.deb
