#!/usr/bin/env bash
# app_start.sh [RUNS]: times the desktop program (offscreen unless QT_QPA_PLATFORM says
# otherwise). Start to the first painted window with no files (warm: the first run is thrown
# away), then `vellumark` with 1,000 episodes as arguments until the list is painted, and one
# paint of the list's visible rows while scrolling through them.
# Targets: start under 300 ms; 1,000 episodes under 1.5 s; one paint under 16 ms.
#
# Environment: VELLUMARK_APP (default: build-release/app/vellumark, brought up to date),
# VELLUMARK_FIXTURES (default ../shared/fixtures).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
runs="${1:-5}"
fixtures="${VELLUMARK_FIXTURES:-$root/../shared/fixtures}"
app="${VELLUMARK_APP:-$(release_binary app/vellumark)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vellumark-app-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime" "$work/data" "$work/episodes"
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" VELLUMARK_BENCH_PROBE=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# Prints the wall time from launch to the painted window in ms, then the program's report:
# painted_ms (from main) N episodes N at_ms T scroll_paint_ms median M max X over P pages.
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

samples=("$fixtures"/mp3-ffmpeg-v23-basic.mp3 "$fixtures"/m4a-ffmpeg-basic.m4a
         "$fixtures"/mp3-ffmpeg-cover.mp3 "$fixtures"/m4b-ffmpeg-chapters.m4b)
for ((i = 0; i < 1000; i++)); do
    sample="${samples[i % ${#samples[@]}]}"
    cp "$sample" "$work/episodes/$(printf 'ep%04d' "$i").${sample##*.}"
done
files=("$work"/episodes/*)
for ((i = 0; i < 3; i++)); do timed "${files[@]}"; rm -f "$work/data/recently-used.xbel"; done >"$work/open.txt"
echo "1,000 episodes as arguments until the list is painted (3 runs, median):"
echo "  wall $(awk '{ print $2 }' "$work/open.txt" | median) ms," \
     "in process $(awk '{ print $4 }' "$work/open.txt" | median) ms," \
     "episodes $(awk '{ print $6; exit }' "$work/open.txt")"
echo "one paint of the visible rows while scrolling (last run):"
tail -n 1 "$work/open.txt" | sed -e 's/.*scroll_paint_ms/ /' -e 's/ *$/, in ms/'
