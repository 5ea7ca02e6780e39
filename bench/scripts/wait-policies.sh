#!/usr/bin/env bash
# The OpenMP wait policies side by side: for each load (none; busy loops of ours on half the
# processors) and each case (the chat-size model's chat on the app's team, a page photo's text
# recognition, a recording chunk's transcription, the chat's rate after both), every policy runs
# the case in a process of its own. Prints the machine's load before each cell, one line per cell,
# then how the app's policy (a spin of 10,000) compares with the best at each load.
#
# Usage: bench/scripts/wait-policies.sh [build-dir]      (default: build)
#   WAIT_POLICIES_BENCH      the benchmark program (default: <build-dir>/bench/bench_engine_teams)
#   WAIT_POLICIES_BUSY_CPUS  processors for the busy loops, comma-separated (default: the upper
#                            half of the processors this script may use)
# The chat-size model is generated on the first run (several minutes, 14 GB of temporary disk).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
bench="${WAIT_POLICIES_BENCH:-$build/bench/bench_engine_teams}"
[[ -x "$bench" ]] || { echo "no benchmark program at $bench (cmake --build $build --target bench_engine_teams)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is needed to read the benchmark's results" >&2; exit 1; }

# name|environment entries (none: the runtime's own default)
policies=("default|" "spin100000|GOMP_SPINCOUNT=100000" "spin10000|GOMP_SPINCOUNT=10000" "passive|OMP_WAIT_POLICY=passive")
# name|benchmark filter|result field|unit (a larger rate is better, a shorter time is better)
cases=("chat|^BM_Chat/threads:0/|tokens_per_second|tokens/s"
       "photo|^BM_PhotoText|seconds|s"
       "meeting|^BM_MeetingChunk/threads:0/|chunk_seconds|s"
       "chat-after|^BM_ChatAfterRecognitions/threads:0/|ratio|after/before")

if [[ -n "${WAIT_POLICIES_BUSY_CPUS:-}" ]]; then
    IFS=, read -r -a busy_cpus <<<"$WAIT_POLICIES_BUSY_CPUS"
else
    mapfile -t allowed < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; ++c) print c }')
    busy_cpus=("${allowed[@]:$(( ${#allowed[@]} / 2 ))}")
fi

work=$(mktemp -d)
busy_pids=()
bench_pid=""

stop_busy_loops() {
    if ((${#busy_pids[@]})); then
        kill "${busy_pids[@]}" 2>/dev/null || true
        wait "${busy_pids[@]}" 2>/dev/null || true
    fi
    busy_pids=()
}
finish() {
    if [[ -n "$bench_pid" ]]; then
        kill "$bench_pid" 2>/dev/null || true
        wait "$bench_pid" 2>/dev/null || true
    fi
    stop_busy_loops
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_busy_loops() {
    local owner=$$ cpu
    for cpu in "${busy_cpus[@]}"; do
        # Each loop also ends by itself once this script is gone, however it ended.
        # shellcheck disable=SC2016
        taskset -c "$cpu" bash -c 'while kill -0 "$1" 2>/dev/null; do :; done' busy "$owner" &
        busy_pids+=($!)
    done
    echo "# busy loops ${busy_pids[*]} on processors ${busy_cpus[*]}"
}

# Runs one benchmark case under one policy; its figure goes to cell_result ("error: ..." when it
# fails). No subshell, and the program runs in the background, so an interrupt reaches the trap
# at once and the trap knows the program to end.
run_cell() { # policy-entry filter field
    local entry=$1 filter=$2 field=$3 out="$work/result.json"
    rm -f "$out"
    local -a environment=(env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT PELLORA_BENCH_CHAT_MODEL=chat-size)
    [[ -n "$entry" ]] && environment+=("$entry")
    "${environment[@]}" "$bench" --benchmark_filter="$filter" --benchmark_out="$out" \
        --benchmark_out_format=json >"$work/console.txt" 2>&1 &
    bench_pid=$!
    local status=0
    wait "$bench_pid" || status=$?
    bench_pid=""
    if [[ ! -s "$out" ]]; then
        cell_result="error: the benchmark ended with status $status and no results"
        return
    fi
    cell_result=$(jq -r --arg field "$field" '
        def r: (. * 1000 | round) / 1000;
        [.benchmarks[] | select(.run_type != "aggregate")][0] as $b
        | if $b == null then "error: no case matched"
          elif $b.error_occurred then "error: " + $b.error_message
          elif $field == "tokens_per_second" then "\($b[$field] | r) (team \($b.threads))"
          elif $field == "ratio" then "\($b[$field] | r) (\($b.before_tokens_per_second | r) -> \($b.after_tokens_per_second | r) tokens/s)"
          else "\($b[$field] | r)" end' "$out" 2>&1) || cell_result="error: unreadable results"
}

# The models are generated (the first time) and read once before anything is measured.
echo "# preparing the models"
run_cell "" "^BM_Chat/threads:0/" tokens_per_second
[[ $cell_result == error* ]] && { echo "$cell_result" >&2; exit 1; }

summary=()
for load in none busy; do
    stop_busy_loops
    [[ $load == busy ]] && start_busy_loops
    for c in "${cases[@]}"; do
        IFS='|' read -r case_name filter field unit <<<"$c"
        declare -A figure=()
        for p in "${policies[@]}"; do
            IFS='|' read -r policy entry <<<"$p"
            echo "# $(uptime | sed 's/^ *//')"
            run_cell "$entry" "$filter" "$field"
            printf '%-5s %-11s %-11s %s %s\n' "$load" "$case_name" "$policy" "$cell_result" "$unit"
            figure[$policy]=${cell_result%% *}
        done
        # How the app's policy compares with the best of the four (rates: own/best, times: best/own).
        [[ $field == ratio ]] && continue
        share=$(printf '%s\n' "${figure[@]}" | awk -v own="${figure[spin10000]}" -v field="$field" '
            $1 ~ /^[0-9.]+$/ && $1 > 0 { best = (best == "" || (field == "tokens_per_second" ? $1 > best : $1 < best)) ? $1 : best }
            END { if (best == "" || own !~ /^[0-9.]+$/ || own <= 0) print "n/a";
                  else printf "%.2f", field == "tokens_per_second" ? own / best : best / own }')
        summary+=("$(printf '%-5s %-11s spin10000 gives %s of the best' "$load" "$case_name" "$share")")
    done
done
stop_busy_loops
printf '%s\n' "${summary[@]}"
