#!/usr/bin/env bash
# app_start.sh [RUNS]: times the desktop program (offscreen unless QT_QPA_PLATFORM says
# otherwise). Start to the first painted window with no files (warm: the first run is thrown
# away), then `vellumark` with 1,000 episodes as arguments: when the window first painted, when
# the list was complete with the last episode's editor in, and the worst lateness of a 5 ms timer
# meanwhile (the longest stall of the event loop); one keystroke in that editor's Title (the
# main thread's work for the key and for the paint it asks for, and the list rows painted); and
# one paint of the list's visible rows while scrolling through them.
# Targets: start under 100 ms; with 1,000 episodes the window painted within 150 ms, the list
# complete within 250 ms warm, no stall over 16 ms, warm or cold; a keystroke under 1 ms, one
# row painted; one paint under 8 ms.
#
# COLD=1 drops the page cache before each run with the episodes (as root), so they, the program
# and its libraries are read from disk.
#
# Environment: VELLUMARK_APP (default: build-release/bench/app_probe/vellumark-probe, the
# program with the probe, brought up to date),
# VELLUMARK_FIXTURES (default ../shared/fixtures), VELLUMARK_EPISODES (a folder of ep* files;
# default $BENCH_DATA/many, i.e. /tmp/bench-data/many).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
runs="${1:-5}"
fixtures="${VELLUMARK_FIXTURES:-$root/../shared/fixtures}"
app="${VELLUMARK_APP:-$(release_binary bench/app_probe/vellumark-probe)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vellumark-app-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/data" "$work/episodes"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# Prints the wall time from launch to the program's report in ms, then the report: painted_ms
# (from main) N episodes N at_ms T [list_ms L stall_ms S] scroll_paint_ms median M max X over
# P pages. With files the report comes once the list is complete.
timed() {
    local start report
    start=$(date +%s%3N)
    report="$("$app" "$@" 2>/dev/null | tr '\n' ' ')"
    echo "wall_ms $(( $(awk '{ print $6 }' <<<"$report") - start )) $report"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

timed >/dev/null # warm the caches
for ((i = 0; i < runs; i++)); do timed; done >"$work/start.txt"
echo "start to first paint, no files ($runs runs, median):"
echo "  wall $(awk '{ print $2 }' "$work/start.txt" | median) ms (launch to painted)," \
     "in process $(awk '{ print $4 }' "$work/start.txt" | median) ms (main to painted)"

# The 1,000 real episodes of ../shared/bench (make-data; 2-5 MB each with 470 KB covers) when
# they are there, else copies of four small samples.
episodes="${VELLUMARK_EPISODES:-${BENCH_DATA:-/tmp/bench-data}/many}"
if (($(find "$episodes" -maxdepth 1 -name 'ep*' -type f 2>/dev/null | wc -l) < 1000)); then
    episodes="$work/episodes"
    samples=("$fixtures"/mp3-ffmpeg-v23-basic.mp3 "$fixtures"/m4a-ffmpeg-basic.m4a
             "$fixtures"/mp3-ffmpeg-cover.mp3 "$fixtures"/m4b-ffmpeg-chapters.m4b)
    for ((i = 0; i < 1000; i++)); do
        sample="${samples[i % ${#samples[@]}]}"
        cp "$sample" "$episodes/$(printf 'ep%04d' "$i").${sample##*.}"
    done
fi
mapfile -t files < <(find "$episodes" -maxdepth 1 -name 'ep*' -type f | sort | head -n 1000)
cold="${COLD:-0}"
if [[ "$cold" == 1 && ! -w /proc/sys/vm/drop_caches ]]; then
    echo "COLD=1 needs root to drop the page cache" >&2
    exit 1
fi
drop_caches() { if [[ "$cold" == 1 ]]; then sync && echo 3 >/proc/sys/vm/drop_caches; fi; }
timed "${files[@]}" >/dev/null # warm: the files in the page cache
rm -f "$work/data/recently-used.xbel"
for ((i = 0; i < 3; i++)); do
    drop_caches
    timed "${files[@]}"
    rm -f "$work/data/recently-used.xbel"
done >"$work/open.txt"
# Fields: wall_ms W painted_ms P episodes N at_ms T list_ms L stall_ms S keystroke_ms ...
# scroll_paint_ms ...
echo "${#files[@]} episodes from $episodes as arguments (3 runs, $([[ "$cold" == 1 ]] && echo cold || echo warm);" \
     "targets: window painted within 150 ms, list complete within 250 ms warm, no event-loop" \
     "stall over 16 ms):"
awk '{ printf "  window painted %s ms, list complete %s ms (wall %s ms), worst stall %s ms, %s episodes\n", $4, $10, $2, $12, $6 }' "$work/open.txt"
echo "one keystroke in Title, then another (last run; key and paint in ms, list rows painted):"
tail -n 1 "$work/open.txt" | sed -e 's/.*keystroke_ms/ /' -e 's/ scroll_paint_ms.*//'
echo "one paint of the visible rows while scrolling (last run):"
tail -n 1 "$work/open.txt" | sed -e 's/.*scroll_paint_ms/ /' -e 's/ *$/, in ms/'
