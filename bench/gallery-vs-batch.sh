#!/usr/bin/env bash
# Times a gallery of many files against the plain batch of the same files, both
# at scale 2 on all cores: what the page, the catalogue, the thumbnails and the
# state file cost on top of drawing the pictures. The real game files are
# repeated (as symbolic links) up to COUNT files.
#
# Usage: bench/gallery-vs-batch.sh [BUILD] [REAL_DATA] [COUNT] [RUNS]
# Prints each way's median and spread of RUNS wall-clock runs (taken in turn,
# batch then gallery, so that a drift of the machine's speed hits both), and a
# gallery run again on unchanged files.
set -euo pipefail
build=${1:-build}
data=${2:-../shared/data/real}
count=${3:-2000}
runs=${4:-5}
render="$build/orvindel-render"
[ -x "$render" ] || { echo "no $render: build first" >&2; exit 2; }
shopt -s nullglob nocaseglob
originals=("$data"/*.map "$data"/*.sav)
shopt -u nocaseglob
[ ${#originals[@]} -gt 0 ] || { echo "no game files in $data" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
for ((i = 0; i < count; i++)); do
    original=${originals[i % ${#originals[@]}]}
    ln -s "$(realpath "$original")" "$work/files/$(printf '%05d' "$i")-$(basename "$original")"
done

seconds() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                               printf "median %.3f s (min %.3f, max %.3f)", m, v[1], v[NR] }'; }

batch=() gallery=() again=()
for ((run = 0; run <= runs; run++)); do # run 0 warms the caches and is not counted
    rm -rf "$work/out" "$work/gallery"
    mkdir "$work/out"
    start=$(seconds)
    "$render" -q --scale 2 -o "$work/out" "$work/files"/*
    middle=$(seconds)
    "$render" -q --gallery "$work/gallery" "$work/files"
    end=$(seconds)
    "$render" -q --gallery "$work/gallery" "$work/files"
    last=$(seconds)
    if [ "$run" -gt 0 ]; then
        batch+=("$(awk "BEGIN { print $middle - $start }")")
        gallery+=("$(awk "BEGIN { print $end - $middle }")")
        again+=("$(awk "BEGIN { print $last - $end }")")
    fi
done

echo "$count files ($(nproc) cores), $runs runs each:"
echo "  plain batch, --scale 2:       $(printf '%s\n' "${batch[@]}" | median)"
echo "  gallery from nothing:         $(printf '%s\n' "${gallery[@]}" | median)"
echo "  gallery again, all unchanged: $(printf '%s\n' "${again[@]}" | median)"
