#!/usr/bin/env bash
# Saving a title edit into a 1 GB M4B whose movie atom precedes the media data (so the media
# moves and every chunk offset is corrected), against copying the same file with cp and
# syncing it. Targets: the save takes at most 1.5 times as long as cp + sync, and its peak
# resident memory stays under 100 MB beyond the size of the movie atom.
#
#   bench/save_mp4_big.sh [build-dir]      (default: build; needs ffmpeg and /usr/bin/time)
#   ROUNDS=n (default 5) runs each side n times; SOURCE_M4B=file starts from a copy of that file.
#
# The big files live in a fresh folder under /tmp and are deleted at the end.
set -euo pipefail

build=${1:-build}
bench="$build/bench/core_bench"
[[ -x $bench ]] || { echo "no $bench; build first" >&2; exit 2; }
for tool in ffmpeg ffprobe /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vellumark-mp4-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# SOURCE_M4B=file uses a copy of that file instead of making one.
if [[ -n ${SOURCE_M4B:-} ]]; then
    cp "$SOURCE_M4B" "$work/big.m4b"
else
    # Ten minutes of noise as 128 kbit/s stereo AAC, looped (without re-encoding) to about 1 GB:
    # about 18 hours and 2.8 million samples, movie atom first.
    ffmpeg -v error -f lavfi -i "anoisesrc=d=600:c=pink:r=44100:a=0.5" -ac 2 -c:a aac -b:a 128k \
        "$work/part.m4a"
    part=$(stat -c %s "$work/part.m4a")
    loops=$(((1073741824 + part - 1) / part))
    ffmpeg -v error -stream_loop $((loops - 1)) -i "$work/part.m4a" -c copy -map_metadata -1 \
        -metadata title="Big episode" -movflags +faststart "$work/big.m4b"
    rm "$work/part.m4a"
fi

size=$(stat -c %s "$work/big.m4b")
movie=$(python3 - "$work/big.m4b" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    while True:
        header = f.read(8)
        if len(header) < 8: sys.exit("no moov")
        n, kind = struct.unpack(">I4s", header)
        if n == 1: n = struct.unpack(">Q", f.read(8))[0]; f.seek(-8, 1)
        if kind == b"moov": print(n); break
        f.seek(n - 8, 1)
PY
)
audio_before=$(ffmpeg -v error -i "$work/big.m4b" -map 0:a -c copy -f streamhash -)
echo "file: $size bytes, movie atom: $movie bytes"

seconds() { python3 -c "import sys; print(f'{float(sys.argv[1]):.3f}')" "$1"; }
now() { date +%s.%N; }

min() { python3 -c "import sys; a = sys.argv[1]; print(min(float(a), float(sys.argv[2])) if a else sys.argv[2])" "$1" "$2"; }
since() { python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$1" "$(now)"; }

# The machine may be shared and its disk is, so both are run alternately, several times, after
# a sync each, and the best time of each counts. Both read the file from the page cache.
rounds=${ROUNDS:-5}
best_copy=
best_copy_rm=
best_save=
process=
peak=0
expected_title="Big episode"
for ((round = 1; round <= rounds; ++round)); do
    rm -f "$work/copy.m4b"
    sync
    start=$(now)
    cp "$work/big.m4b" "$work/copy.m4b"
    sync "$work/copy.m4b"
    copied=$(since "$start")
    best_copy=$(min "$best_copy" "$copied")
    # A save replaces the file, so the old file's blocks are freed inside it; cp into a new
    # file does not pay that. Timed separately for comparison.
    start=$(now)
    rm "$work/copy.m4b"
    best_copy_rm=$(min "$best_copy_rm" "$(python3 -c "import sys; print(float(sys.argv[1]) + float(sys.argv[2]))" "$copied" "$(since "$start")")")

    expected_title+=" / edit 1"
    sync
    start=$(now)
    # The benchmark reads the file, then times the save alone.
    VELLUMARK_BENCH_M4B="$work/big.m4b" /usr/bin/time -v -o "$work/time.txt" \
        "$bench" --benchmark_filter='^saveMP4TitleEdit' --benchmark_out="$work/bench.json" \
        --benchmark_out_format=json >/dev/null
    process=$(min "$process" "$(since "$start")")
    took=$(python3 -c 'import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
assert runs and runs[0]["time_unit"] == "ms", "the save benchmark did not run"
print(runs[0]["real_time"] / 1000)' "$work/bench.json")
    best_save=$(min "$best_save" "$took")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    if ((rss > peak)); then peak=$rss; fi
done

title=$(ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$work/big.m4b")
audio_after=$(ffmpeg -v error -i "$work/big.m4b" -map 0:a -c copy -f streamhash -)

ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
ratio=$(ratio "$best_save" "$best_copy")
beyond=$(((peak * 1024 - movie) / 1048576))
echo "cp + sync:            $(seconds "$best_copy") s (best of $rounds)"
echo "cp + sync + rm:       $(seconds "$best_copy_rm") s (best of $rounds; rm frees the blocks a replaced file frees)"
echo "save:                 $(seconds "$best_save") s (best of $rounds)"
echo "  ratio to cp + sync:      $ratio (target <= 1.5)"
echo "  ratio to cp + sync + rm: $(ratio "$best_save" "$best_copy_rm")"
echo "whole process:        $(seconds "$process") s (start, read, save; best of $rounds)"
echo "peak RSS:             $((peak / 1024)) MiB, $beyond MiB beyond the movie atom (target < 100)"
echo "title after saving:   $title"

status=0
[[ $audio_before == "$audio_after" ]] || { echo "FAIL: audio packets changed"; status=1; }
[[ $title == "$expected_title" ]] || { echo "FAIL: unexpected title"; status=1; }
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 1.5)" "$ratio" || { echo "FAIL: too slow"; status=1; }
((beyond < 100)) || { echo "FAIL: too much memory"; status=1; }
exit $status
