#!/usr/bin/env bash
# read_scenarios.sh: times `vellumark-cli show` on the shared bench data beside the TagLib peer
# and the C reader that touches the same bytes (the physical limit), in one hyperfine run, and
# prints each command's peak memory. The data and the peers come from ../shared/bench
# (`make-data`, `peers/build`).
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# BENCH_DATA (default /tmp/bench-data), BENCH_BIN (default /tmp/bench-bin), RUNS (default 10).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
data="${BENCH_DATA:-/tmp/bench-data}"
bin="${BENCH_BIN:-/tmp/bench-bin}"
runs="${RUNS:-10}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"

many=("$data"/many/*)
scenario() { # NAME FILE...
    local name="$1"
    shift
    local files
    files="$(printf '%q ' "$@")"
    local commands=("$bin/limits read $files" "$bin/taglib-peer read $files"
                    "$cli show --json $files" "$cli show $files")
    local labels=(limit taglib "show --json" show)
    local named=()
    for i in "${!commands[@]}"; do named+=(-n "${labels[$i]}" "${commands[$i]}"); done
    echo "== $name"
    hyperfine -N --warmup 1 --runs "$runs" --style basic "${named[@]}" 2>&1 |
        grep -E '^(Benchmark|  Time)'
    for command in "${commands[@]}"; do
        # shellcheck disable=SC2086
        /usr/bin/time -f "%M KB peak: ${command%% *}" $command >/dev/null 2>/tmp/rss.$$ || true
        tail -1 /tmp/rss.$$
    done
    rm -f /tmp/rss.$$
}

scenario read-many "${many[@]}"
scenario read-ep60 "$data/ep60.mp3"
scenario read-book "$data/book10h.m4b"
