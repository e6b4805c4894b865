#!/usr/bin/env bash
# Runs one test program for CTest and passes its output through. A test function or case that
# skipped (Qt Test's "SKIP   :", GoogleTest's "[  SKIPPED ]") turns a passing run into exit status
# 77, which CTest reports as "Skipped" (SKIP_RETURN_CODE) rather than as passed: a skipped check
# cannot fail, and scripts/test refuses skipped tests under CI=true. The program is the last argument;
# anything before it starts it (Wine, for a Windows build).
set -uo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/sigil-test.XXXXXX")
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && grep -qE '^(SKIP   : |\[  SKIPPED \] )' "$log"; then
    echo "$(basename "${!#}"): some checks were skipped (listed above)"
    exit 77
fi
exit "$status"
