#!/usr/bin/env bash
# save_qt_chapters.sh: a title edit of the bench's 10-hour book (100 chapters) saved with and
# without --qt-chapters, in one hyperfine run. Writing the chapter track adds no pass over the
# media, so both should cost the same within noise. Each run starts from a fresh copy of the
# book; the check at the end compares the audio packets and lists the track's chapters.
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# BENCH_DATA (default /tmp/bench-data, made by ../shared/bench/make-data), RUNS (default 10).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
data="${BENCH_DATA:-/tmp/bench-data}"
runs="${RUNS:-10}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"
work="$(mktemp -d /tmp/vellumark-qt-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

for book in book10h.m4b book10h-moovend.m4b; do
    source="$data/$book" target="$work/$book"
    echo "== $book"
    hyperfine -N --warmup 1 --runs "$runs" --style basic \
        --prepare "cp --reflink=never $source $target" \
        "$cli set --set title=Edited $target" \
        "$cli set --set title=Edited --qt-chapters $target" 2>&1 | grep -E '^(Benchmark|  Time)'
    cp --reflink=never "$source" "$target"
    "$cli" set --set title=Edited --qt-chapters "$target"
    before="$(ffmpeg -v error -i "$source" -map 0:a -c copy -f streamhash -)"
    after="$(ffmpeg -v error -i "$target" -map 0:a -c copy -f streamhash -)"
    [ "$before" = "$after" ] && echo "audio packets unchanged" || echo "FAIL: audio packets changed"
    echo "QuickTime chapters: $("$cli" show --json "$target" |
        python3 -c 'import json, sys; print(len(json.load(sys.stdin)[0]["mp4"]["quickTimeChapters"]))')"
    echo "size: $(stat -c %s "$source") -> $(stat -c %s "$target")"
done
