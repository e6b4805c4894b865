#!/usr/bin/env bash
# The help file is the same bytes however the builder's process is set up: compiled again, the
# build's way, where a container's seccomp profile refuses to turn address randomization off
# (no_personality), and under stack limits that give the kernel's other memory layout, each must
# equal the build's sigilvault.chm. A compilation that fails there fails too: a build in such a
# container must never stop at the help file.
#
#   same_bytes.sh NO_PERSONALITY BUILT_HELP_FILE PYTHON CHM_TIME_PY COMPILE_HELP_CMAKE -- CMAKE -D...
#
# The time chmcmd records is set to one value in every copy first (chm_time.py), as the build sets
# it when SOURCE_DATE_EPOCH is given; any other byte that differs is a fault.
set -euo pipefail
filter=$1 built=$2 python=$3 chm_time=$4 script=$5
shift 5
[ "$1" = -- ] || { echo "usage: same_bytes.sh NO_PERSONALITY BUILT PYTHON CHM_TIME SCRIPT -- CMAKE -D..." >&2; exit 2; }
shift
compile=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/sigil-help-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$built" ] || { echo "FAIL: the build made no help file ($built)" >&2; exit 1; }
cp "$built" "$work/built.chm"
"$python" "$chm_time" "$work/built.chm" 0

# The stack limits: the usual 8 MiB, a larger one, and none at all (with which the kernel lays out
# a process's memory the legacy way). A user whose hard limit forbids "unlimited" gets the largest
# allowed.
hard=$(ulimit -H -s)
# name | filtered (a container's seccomp profile) | stack limit in KiB
cases=(
    "personality refused (a container), 8 MiB stack|yes|8192"
    "personality refused (a container), unlimited stack|yes|$hard"
    "unlimited stack|no|$hard"
    "64 MiB stack|no|65536"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name filtered stack <<<"$row"
    if [ "$stack" != unlimited ] && [ "$hard" != unlimited ] && [ "$stack" -gt "$hard" ]; then
        stack=$hard
    fi
    dir="$work/${name//[^a-z0-9]/_}"
    launch=()
    [ "$filtered" = no ] || launch=("$filter")
    if ! (ulimit -S -s "$stack" && exec "${launch[@]}" "${compile[@]}" -DWORK_DIR="$dir/work" \
        -DOUTPUT="$dir/sigilvault.chm" -P "$script") >"$dir.log" 2>&1; then
        fail "$name: compiling the help file failed:"
        sed 's/^/    /' "$dir.log" >&2
        continue
    fi
    "$python" "$chm_time" "$dir/sigilvault.chm" 0
    if cmp -s "$work/built.chm" "$dir/sigilvault.chm"; then
        echo "ok: $name: the same $(stat -c %s "$dir/sigilvault.chm") bytes as the build's"
    else
        fail "$name: $(cmp -l "$work/built.chm" "$dir/sigilvault.chm" 2>&1 | wc -l) bytes differ from the build's help file; the first (offset, octal bytes):"
        cmp -l "$work/built.chm" "$dir/sigilvault.chm" 2>&1 | head -n 5 | sed 's/^/    /' >&2
    fi
done
[ "$failures" -eq 0 ] || { echo "$failures of ${#cases[@]} compilations differ from the build's help file or failed" >&2; exit 1; }
echo "PASS: the help file is the same bytes in all ${#cases[@]} compilations"
