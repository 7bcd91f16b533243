#!/usr/bin/env bash
# Seeds the Exploder fuzzer with the hand-composed streams of the tests and every
# compressed chunk of the real saved games; the fuzzer writes them itself.
# Usage: fuzz/seed-exploder.sh CORPUSDIR REALDATA [FUZZER]
# (FUZZER defaults to exploder-fuzzer in the build folder that holds CORPUSDIR,
# which run-all.sh makes as BUILD/corpus/NAME.)
set -euo pipefail
corpus=${1:?corpus folder}
real=${2:-}
mkdir -p "$corpus"
fuzzer=${3:-$(cd "$corpus/../.." && pwd)/exploder-fuzzer}
"$fuzzer" -write_seeds="$corpus" "$real"
