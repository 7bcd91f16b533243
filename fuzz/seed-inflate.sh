#!/usr/bin/env bash
# Seeds the inflate fuzzer with zlib's streams of a few kinds of data and the
# zlib pieces of the newer saved games; the fuzzer writes them itself.
# Usage: fuzz/seed-inflate.sh CORPUSDIR REALDATA [FUZZER]
# (FUZZER defaults to inflate-fuzzer in the build folder that holds CORPUSDIR,
# which run-all.sh makes as BUILD/corpus/NAME.)
set -euo pipefail
corpus=${1:?corpus folder}
real=${2:-}
mkdir -p "$corpus"
fuzzer=${3:-$(cd "$corpus/../.." && pwd)/inflate-fuzzer}
"$fuzzer" -write_seeds="$corpus" "$real"
