#!/usr/bin/env bash
# .ci/run's stages (.ci/stages.sh) when the run is told to end: TERM (a CI runner, timeout), HUP (a
# closed terminal) or INT (Ctrl-C), sent to the run alone, end the stage running in it, every process
# of it, before the run's report, and the run ends with the signal's status. The run here is .ci/run's
# frame (stages.sh sourced, a report as its EXIT trap) around a stand-in stage: a shell that writes
# down the TERM it gets, with a child that has a child of its own.
# Usage: tests/scripts/ci-stages.sh   (as any user)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/sigil-ci-stages-test.XXXXXX")
# The name the stage's waiting processes go by, found by this test alone.
tag="sigil-ci-stages-test-${WORK##*.}"
cleanup() {
    local status=$?
    set +e
    pkill -KILL -f "^$tag" 2>/dev/null
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "FAIL (ci-stages): $*" >&2
    exit 1
}

. "$here/tests/scripts/processes.bash"

cat >"$WORK/stage" <<'EOF'
#!/usr/bin/env bash
work=$1 tag=$2
trap 'touch "$work/got-term"; exit 3' TERM
bash -c 'exec -a "$0-grandchild" sleep 3600 & exec -a "$0-child" sleep 3600' "$tag" &
touch "$work/started"
wait
EOF
chmod 755 "$WORK/stage"

# .ci/run's frame: what its report does first, and what it writes down here, the processes of the
# stage it found left once it had ended the stage.
# shellcheck disable=SC2016
run='set -euo pipefail
here=$0 work=$1 tag=$2
. "$here/.ci/stages.sh"
report() {
    local status=$?
    end_stage
    echo "status $status, left $(pgrep -c -f "^$tag" || true)" >"$work/report"
    exit "$status"
}
trap report EXIT
run_stage "$work/stage" "$work" "$tag"
echo "the stage ended by itself" >"$work/report"'

for row in "TERM 143" "HUP 129" "INT 130"; do
    read -r signal expected <<<"$row"
    rm -f "$WORK/started" "$WORK/got-term" "$WORK/report"
    # As a run started from a terminal has it: SIGINT not ignored (a shell ignores it in what it
    # starts in the background).
    env --default-signal=INT bash -c "$run" "$here" "$WORK" "$tag" &
    runner=$!
    for _ in $(seq 300); do
        [ -f "$WORK/started" ] && [ "$(pgrep -c -f "^$tag-")" -eq 2 ] && break
        ended "$runner" && fail "the run ended before its stage started"
        sleep 0.1
    done
    [ -f "$WORK/started" ] || fail "the stand-in stage did not start"
    kill -s "$signal" "$runner"
    ends_within "$runner" 200 || fail "SIG$signal: the run did not end"
    status=0
    wait "$runner" || status=$?
    [ -z "$(pgrep -a -f "^$tag")" ] || fail "SIG$signal: the stage's processes outlived the run: $(pgrep -a -f "^$tag")"
    [ -f "$WORK/got-term" ] || fail "SIG$signal: the stage did not get TERM"
    [ "$(cat "$WORK/report")" = "status $expected, left 0" ] && [ "$status" -eq "$expected" ] ||
        fail "SIG$signal: the run ended with status $status and reported '$(cat "$WORK/report")', not 'status $expected, left 0'"
    echo "SIG$signal to the run: its stage got TERM and ended, all three processes, before the report; the run's status $status"
done
echo "PASS (ci-stages): TERM, HUP and INT to .ci/run end its running stage"
