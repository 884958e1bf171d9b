#!/usr/bin/env bash
# Time to the waveform's overview in the chapter editor, on the bench files in BENCH_DATA
# (default /tmp/bench-data): a 60-minute MP3 (goal 0.3 s) and a 10-hour M4B (goal 0.6 s), each
# run RUNS times (default 3); also the time to the whole file's exact peaks, the longest stall
# of the main thread (goal under 16 ms) and the bytes of peaks kept (at most 8 MB an episode).
# Usage: bench/waveform_overview.sh [path/to/waveform_bench]   (built in a Release tree)
set -euo pipefail
bench=$(realpath "${1:-build/bench/app_model/waveform_bench}")
data=${BENCH_DATA:-/tmp/bench-data}
runs=${RUNS:-3}
files=()
for name in ep60.mp3 book10h.m4b; do
    [ -f "$data/$name" ] && files+=("$data/$name")
done
[ ${#files[@]} -gt 0 ] || { echo "no bench files in $data: ep60.mp3 or book10h.m4b expected" >&2; exit 1; }
for ((run = 1; run <= runs; ++run)); do
    "$bench" "${files[@]}" | { [ "$run" -eq 1 ] && cat || tail -n +2; }
done
