#!/usr/bin/env bash
# audio_peaks.sh: times `vellumark-cli peaks --width 2000` (the sampled overview and --exact)
# beside the limit, a full decode by the ffmpeg program (`-threads 1 ... -f null -`), on the
# ten-hour book and the one-hour episode, with hyperfine. Targets: the overview of the book
# within a twentieth of the single-threaded decode, --exact within that decode divided by the
# cores plus 10 %, the episode's overview well under 0.3 s. Also prints each run's peak memory.
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# BENCH_DATA (default /tmp/bench-data, filled by the shared bench's make-data), RUNS (default 3).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
data="${BENCH_DATA:-/tmp/bench-data}"
runs="${RUNS:-3}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"
for tool in hyperfine ffmpeg; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

echo "cores: $(nproc)"
for name in book10h.m4b ep60.mp3; do
    file="$data/$name"
    [ -f "$file" ] || { echo "missing: $file (run make-data)" >&2; exit 1; }
    hyperfine --warmup 1 --runs "$runs" --export-markdown "/dev/stdout" \
        -n "ffmpeg -threads 1 decode" "ffmpeg -v error -threads 1 -i '$file' -f null -" \
        -n "peaks --width 2000 (overview)" "'$cli' peaks --width 2000 --json '$file' -o /dev/null" \
        -n "peaks --width 2000 --exact" "'$cli' peaks --width 2000 --exact --json '$file' -o /dev/null"
    for mode in "" --exact; do
        /usr/bin/time -f "$name peaks $mode: %e s, %M KB peak memory" \
            "$cli" peaks --width 2000 $mode --json "$file" -o /dev/null
    done
done
