#!/usr/bin/env bash
# Runs every fuzzer in BUILD for FUZZ_SECONDS each, starting from its seeds,
# FUZZ_JOBS of them at a time (default 1), each on a processor of its own.
# A fuzzer may have fuzz/seed-NAME.sh OUTDIR REAL_DATA FUZZER that writes its seed inputs.
# Usage: fuzz/run-all.sh BUILD   (environment: FUZZ_SECONDS, FUZZ_JOBS, REAL_DATA)
set -euo pipefail
build=${1:?build folder}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
real=${REAL_DATA:-../shared/data/real}
here=$(cd "$(dirname "$0")" && pwd)

# Seeds and fuzzes one; its lines are printed together when it ends.
fuzz_one() {
    local fuzzer=$1 name corpus
    name=$(basename "$fuzzer" -fuzzer)
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    if [ -x "$here/seed-$name.sh" ]; then
        "$here/seed-$name.sh" "$corpus" "$real" "$(cd "$build" && pwd)/$name-fuzzer"
    fi
    echo "== fuzzing $name for ${seconds}s ($(ls "$corpus" | wc -l) inputs to start from)"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$build/$name-" -print_final_stats=1 "$corpus" \
            >"$build/$name.log" 2>&1; then
        echo "!! $name found a failure:"
        tail -n 60 "$build/$name.log"
        return 1
    fi
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$name.log" | tail -n 2
}

status=0
running=0
for fuzzer in "$build"/*-fuzzer; do
    [ -x "$fuzzer" ] || continue
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    name=$(basename "$fuzzer" -fuzzer)
    fuzz_one "$fuzzer" >"$build/$name.summary" 2>&1 &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
for summary in "$build"/*.summary; do
    [ -f "$summary" ] && cat "$summary" && rm -f "$summary"
done
exit $status
