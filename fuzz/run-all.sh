#!/usr/bin/env bash
# Runs every fuzzer in BUILD for FUZZ_SECONDS each, starting from its seeds.
# A fuzzer may have fuzz/seed-NAME.sh OUTDIR REAL_DATA FUZZER that writes its seed inputs.
# Usage: fuzz/run-all.sh BUILD   (environment: FUZZ_SECONDS, REAL_DATA)
set -euo pipefail
build=${1:?build folder}
seconds=${FUZZ_SECONDS:-60}
real=${REAL_DATA:-../shared/data/real}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for fuzzer in "$build"/*-fuzzer; do
    [ -x "$fuzzer" ] || continue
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
        status=1
    else
        grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$name.log" | tail -n 2
    fi
done
exit $status
