#!/usr/bin/env bash
# Seeds the job fuzzer: the real game files, the open engines' newer files beside
# them (../newer-formats) and the demo files, each whole and cut short at a few
# points, so that fuzzing starts inside both saved-game walks; and the synthetic
# newer saved games that the fuzzer writes itself, of the versions no real file has.
# Usage: fuzz/seed-job.sh CORPUSDIR REALDATA [FUZZER]
# (FUZZER defaults to job-fuzzer in the build folder that holds CORPUSDIR.)
set -euo pipefail
corpus=${1:?corpus folder}
real=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$corpus"
sources=()
for file in "$here"/../examples/demo.map "$here"/../examples/*.sav; do
    [ -f "$file" ] && sources+=("$file")
done
if [ -n "$real" ] && [ -d "$real" ]; then
    for file in "$real"/*.map "$real"/*.sav "$real"/../newer-formats/*.svx \
        "$real"/../newer-formats/*.mapx; do
        [ -f "$file" ] && sources+=("$file")
    done
fi
for file in "${sources[@]}"; do
    name=$(basename "$file")
    cp "$file" "$corpus/$name"
    size=$(stat -c %s "$file")
    for part in 2 4 8; do
        head -c $((size / part)) "$file" >"$corpus/$name.cut$part"
    done
done
fuzzer=${3:-$(cd "$corpus/../.." && pwd)/job-fuzzer}
[ -x "$fuzzer" ] && "$fuzzer" -write_seeds="$corpus"
echo "seeded $(ls "$corpus" | wc -l) inputs from ${#sources[@]} files and the fuzzer's own"
