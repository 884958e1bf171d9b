#!/usr/bin/env bash
# save_in_place.sh: title edits saved in place under the journal, against the peers and limits.
#
# 1. The shared bench runner, narrowed to the in-place write scenarios (write-book: moov first
#    with free space after it; write-book-end: moov last; write-ep60: an MP3 tag that fits its
#    padding) and to vellumark-cli, AtomicParsley and TagLib. Targets: write-book at most
#    AtomicParsley's median, write-book-end at most TagLib's, in the same run, although only
#    vellumark-cli flushes anything to disk.
# 2. write-ep60 against the durable limit, a plain pwrite + fsync of the whole tag region
#    (pwrite_fsync_limit.c); target: at most 3x that limit.
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# BENCH (default ../shared/bench, the runner), BENCH_DATA (default /tmp/bench-data, made by
# its make-data), RUNS (default 20, for part 2).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
bench="${BENCH:-$root/../shared/bench}"
data="${BENCH_DATA:-/tmp/bench-data}"
runs="${RUNS:-20}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"
work="$(mktemp -d /tmp/vellumark-inplace-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== 1. peers (one run of $bench/run)"
# lib/run.py directly: the `run` wrapper insists on every peer being installed. Its checks need
# a python3 with mutagen, which common.sh finds.
export BENCH_DATA="$data"
. "$bench/lib/common.sh"
python="$(find_python)" || { echo "no python3 with mutagen (set BENCH_PYTHON)" >&2; exit 2; }
"$python" "$bench/lib/run.py" --with "$cli" --only write-book,write-book-end,write-ep60 \
    --tools vellumark-cli,AtomicParsley,TagLib --out "$work/report.md" >/dev/null
grep -E '^\|' "$work/report.md"

echo
echo "== 2. write-ep60 against pwrite + fsync of the tag region"
cc -O2 -o "$work/pwrite_fsync_limit" "$root/bench/pwrite_fsync_limit.c"
source="$data/ep60.mp3" target="$work/ep60.mp3"
title="$(printf 'T%.0s' $(seq 1 156))"
hyperfine -N --warmup 2 --runs "$runs" --style basic --export-json "$work/mp3.json" \
    --prepare "sh -c 'cp --reflink=never $source $target && sync $target'" \
    "$work/pwrite_fsync_limit $target" \
    "$cli set --set title=$title $target" 2>&1 | grep -E '^(Benchmark|  Time)'
"$python" - "$work/mp3.json" <<'PY'
import json, sys
limit, ours = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print(f"median: limit {limit * 1000:.2f} ms, vellumark-cli {ours * 1000:.2f} ms, "
      f"ratio {ours / limit:.2f}x (target <= 3x)")
PY
