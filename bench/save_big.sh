#!/usr/bin/env bash
# Times saves of big MP3 files with vellumark-cli set:
#  - a small edit saved in place into a 1 GB file against the same edit into a 5 MB file;
#  - a rewrite of a 1 GB file against `cp` of it followed by `sync` of the copy, with the
#    rewrite's peak resident memory (from /usr/bin/time -v).
# Usage: bench/save_big.sh [path/to/vellumark-cli] [size in MiB, default 1024]
# The files go to $BENCH_DIR (default: a new folder under /tmp) and are removed at the end.
set -euo pipefail

cli=$(realpath "${1:-build/cli/vellumark-cli}")
big_mib=${2:-1024}
runs=${RUNS:-5}
dir=$(mktemp -d "${BENCH_DIR:-/tmp}/vellumark-save-big.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# One minute of untagged 128 kbit/s MP3, repeated up to the wanted size, then tagged once
# (a rewrite that leaves the usual padding for later in-place edits).
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=60:sample_rate=44100 -ac 2 \
    -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 unit.mp3
make_mp3() { # name MiB
    local target=$(($2 * 1024 * 1024))
    : >"$1"
    while [ "$(stat -c %s "$1")" -lt "$target" ]; do cat unit.mp3 >>"$1"; done
    "$cli" set --set title=Benchmark "$1"
}
make_mp3 small.mp3 5
make_mp3 big.mp3 "$big_mib"
sync

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
seconds() { # command...: wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    elapsed "$start" "$end"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "In-place save of a small edit (median of $runs):"
for file in small.mp3 big.mp3; do
    for i in $(seq "$runs"); do seconds "$cli" set --set "title=Edit $i" "$file"; done |
        median | awk -v f="$file" -v s="$(stat -c %s "$file")" \
            '{ printf "  %-9s %6d MiB  %8.1f ms\n", f, s / 1048576, $1 * 1000 }'
done

echo "Rewrite of big.mp3 against cp + sync (median of $runs):"
rewrites=() copies=() peak=0
for i in $(seq "$runs"); do
    # Each description is longer than the last by more than the padding, so each save rewrites.
    description=$(head -c $((i * 4096)) /dev/zero | tr '\0' d)
    start=$(date +%s.%N)
    /usr/bin/time -v -o time.txt "$cli" set --set "episodeDescription=$description" big.mp3
    end=$(date +%s.%N)
    rewrites+=("$(elapsed "$start" "$end")")
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' time.txt)
    [ "$rss" -gt "$peak" ] && peak=$rss
    copies+=("$(seconds sh -c 'cp big.mp3 copy.mp3 && sync copy.mp3')")
    rm -f copy.mp3
done
rewrite=$(printf '%s\n' "${rewrites[@]}" | median)
copy=$(printf '%s\n' "${copies[@]}" | median)
awk -v r="$rewrite" -v c="$copy" -v p="$peak" 'BEGIN {
    printf "  rewrite   %8.1f ms\n  cp + sync %8.1f ms\n  ratio     %8.2f (target <= 1.5)\n", r * 1000, c * 1000, r / c
    printf "  peak RSS  %8.1f MB (target < 100)\n", p / 1024
}'
