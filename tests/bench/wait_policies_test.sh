#!/usr/bin/env bash
# bench/scripts/wait-policies.sh against a stand-in benchmark program: each policy reaches the
# program as its environment, the figures land in their cells and in the comparison, and the busy
# loops never outlive the script, however it ends.
# Usage: wait_policies_test.sh <path of wait-policies.sh>
set -uo pipefail

script=$1
work=$(mktemp -d)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in: tokens per second or seconds by policy, so the comparison's outcome is known;
# it hangs (until killed) on the call numbered $FAKE_HANG_AT_CALL.
cat >"$work/fake-bench" <<'EOF'
#!/usr/bin/env bash
echo $$ >"$FAKE_DIR/last-pid"
calls=$(( $(cat "$FAKE_DIR/calls" 2>/dev/null || echo 0) + 1 ))
echo "$calls" >"$FAKE_DIR/calls"
for argument; do
    case $argument in
        --benchmark_filter=*) filter=${argument#*=} ;;
        --benchmark_out=*) out=${argument#*=} ;;
    esac
done
[[ "${PELLORA_BENCH_CHAT_MODEL:-}" == chat-size ]] || { echo "not the chat-size model" >&2; exit 3; }
if [[ "$calls" == "${FAKE_HANG_AT_CALL:-0}" ]]; then
    while :; do sleep 1; done
fi
case "${OMP_WAIT_POLICY:-}/${GOMP_SPINCOUNT:-}" in
    /) rate=100; seconds=2.5 ;;
    /100000) rate=90; seconds=2 ;;
    /10000) rate=96; seconds=4 ;;
    passive/) rate=50; seconds=5 ;;
    *) rate=0; seconds=0 ;; # a policy mixed with the caller's own
esac
case $filter in
    *BM_ChatAfterRecognitions*) fields="\"ratio\": 0.98, \"before_tokens_per_second\": $rate, \"after_tokens_per_second\": $rate" ;;
    *BM_Chat/*) fields="\"threads\": 6, \"tokens_per_second\": $rate" ;;
    *BM_PhotoText*) fields="\"seconds\": $seconds" ;;
    *BM_MeetingChunk*) fields="\"chunk_seconds\": $seconds" ;;
esac
printf '{"benchmarks": [{"name": "%s", "run_type": "iteration", %s}]}\n' "$filter" "$fields" >"$out"
EOF
chmod +x "$work/fake-bench"

# Runs the script in the background on processors 0 and 1 for its busy loops; its output goes to
# $work/<name>.out. Sets script_pid.
start_script() { # name [VAR=value...]
    local name=$1
    shift
    rm -f "$work/calls"
    # A command started in the background ignores INT, and a shell cannot take back a signal ignored
    # when it started: INT is given back its default first, as a terminal's Ctrl-C finds it.
    env GOMP_SPINCOUNT=5 OMP_WAIT_POLICY=active FAKE_DIR="$work" WAIT_POLICIES_BENCH="$work/fake-bench" \
        WAIT_POLICIES_BUSY_CPUS=0,1 "$@" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' bash "$script" \
        >"$work/$name.out" 2>&1 &
    script_pid=$!
    started+=("$script_pid")
}

# True once the command succeeds, false when `seconds` pass first.
within() { # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
is_gone() { ! kill -0 "$1" 2>/dev/null; }
all_gone() { local pid; for pid; do is_gone "$pid" || return 1; done; }
busy_pids_of() { sed -n 's/^# busy loops \([0-9 ]*\) on processors.*/\1/p' "$work/$1.out"; }
hung() { [[ "$(cat "$work/calls" 2>/dev/null)" == "$1" ]]; }

# A whole run.
start_script whole
if within 120 is_gone "$script_pid"; then
    wait "$script_pid" || fail "the whole run ended with status $?: $(cat "$work/whole.out")"
    output=$(grep -v '^#' "$work/whole.out")
    expected_cells=(
        "none  chat        default     100 (team 6) tokens/s"
        "none  chat        spin100000  90 (team 6) tokens/s"
        "none  chat        spin10000   96 (team 6) tokens/s"
        "none  chat        passive     50 (team 6) tokens/s"
        "busy  photo       spin100000  2 s"
        "busy  meeting     passive     5 s"
        "busy  chat-after  default     0.98 (100 -> 100 tokens/s) after/before"
        "none  chat        spin10000 gives 0.96 of the best"
        "busy  photo       spin10000 gives 0.50 of the best"
    )
    missing=()
    for line in "${expected_cells[@]}"; do
        grep -qxF "$line" <<<"$output" || missing+=("$line")
    done
    ((${#missing[@]} == 0)) || fail "lines missing:"$'\n'"$(printf '%s\n' "${missing[@]}")"$'\n'"from:"$'\n'"$output"
    [[ $(grep -c '^# [0-9:]* up' "$work/whole.out") == 32 ]] || fail "the load is not shown before each cell"
    read -r -a loops <<<"$(busy_pids_of whole)"
    ((${#loops[@]} == 2)) || fail "not one busy loop per processor: $(cat "$work/whole.out")"
    all_gone "${loops[@]}" || fail "busy loops ${loops[*]} outlived the whole run"
else
    fail "the whole run did not end within 120 s: $(cat "$work/whole.out")"
fi

# Interrupted (TERM, INT) during a cell with the busy loops running (the first busy cell is call
# 18: the preparing run and the 16 idle cells come before it): the script, its benchmark program
# and its loops end.
for signal in TERM INT; do
    start_script "$signal" FAKE_HANG_AT_CALL=18
    if ! within 60 hung 18; then
        fail "$signal: the stand-in was never called an 18th time: $(cat "$work/$signal.out")"
        continue
    fi
    read -r -a loops <<<"$(busy_pids_of "$signal")"
    ((${#loops[@]} == 2)) || fail "$signal: the busy loops were not running at the 18th call"
    program=$(cat "$work/last-pid")
    kill -s "$signal" "$script_pid"
    within 10 is_gone "$script_pid" || fail "$signal: the script did not end within 10 s"
    within 10 all_gone "$program" "${loops[@]}" ||
        fail "$signal: the benchmark program $program or a busy loop (${loops[*]}) outlived the script"
done

# Killed outright: nothing can run in the script, and the loops end by themselves.
start_script KILL FAKE_HANG_AT_CALL=18
if within 60 hung 18; then
    read -r -a loops <<<"$(busy_pids_of KILL)"
    started+=("$(cat "$work/last-pid")")
    kill -9 "$script_pid"
    wait "$script_pid" 2>/dev/null
    if ((${#loops[@]} != 2)) || ! within 10 all_gone "${loops[@]}"; then
        fail "KILL: the busy loops (${loops[*]}) did not end by themselves within 10 s"
    fi
else
    fail "KILL: the stand-in was never called an 18th time: $(cat "$work/KILL.out")"
fi

((failures == 0)) && echo "all passed"
exit $((failures > 0))
