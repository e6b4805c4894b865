# shellcheck shell=bash
# Sourced by .ci/run: each stage's command runs in a process group of its own (a session: setsid)
# and the run waits for it there, so that a run told to end (TERM from a CI runner or timeout, HUP,
# Ctrl-C) ends the stage with it, every process of it, before it says what took how long. A stage
# in the shell's foreground would outlive the run: a shell runs no trap until its foreground command
# has ended, and a signal to the shell alone never reaches that command.

# The signals that end a run end it through its EXIT trap (the report), with a shell's status for
# them.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until no process of a group (-g) or a user (-u) is left, killing what is left after 30 s.
until_ended() {
    local _
    for _ in $(seq 300); do
        pgrep "$1" "$2" >/dev/null || return 0
        sleep 0.1
    done
    pkill -KILL "$1" "$2" 2>/dev/null || true
    while pgrep "$1" "$2" >/dev/null; do sleep 0.1; done
}

# The running stage's process group (its first process's id), while it runs.
stage_group=
# Runs a stage's command in a process group of its own, with this standard input, and ends with its
# status.
run_stage() {
    local status=0
    setsid "$@" <&0 &
    stage_group=$!
    wait "$stage_group" || status=$?
    stage_group=
    return "$status"
}

# Ends the running stage, if any: TERM to every process of its group (and to its first process,
# which may not have made the group yet), and waits until none is left.
end_stage() {
    [ -n "$stage_group" ] || return 0
    kill -TERM -- "-$stage_group" "$stage_group" 2>/dev/null || true
    until_ended -g "$stage_group"
    wait "$stage_group" 2>/dev/null || true
    stage_group=
}
