#!/usr/bin/env bash
# The application model on the bench folder of 1,000 episodes (bench/README.md, make-data):
#  - opening the folder through Workspace::open (warm page cache): wall time and peak RSS,
#    next to the core alone reading the same files;
#  - saveAll after applying a template with a new cover to every episode, against cp of the
#    same folder (and cp followed by sync: every save ends with fsync).
# Usage: bench/workspace_bench.sh [path/to/workspace_bench]   (built in a Release tree)
# BENCH_DATA (default /tmp/bench-data) holds many/; copies go to a folder under BENCH_DIR
# (default /tmp) and are removed at the end. RUNS (default 5) runs of each open measure.
set -euo pipefail

bench=$(realpath "${1:-build/bench/app_model/workspace_bench}")
data=${BENCH_DATA:-/tmp/bench-data}
runs=${RUNS:-5}
many=$data/many
[ -d "$many" ] || { echo "no $many: run bench/make-data first" >&2; exit 1; }
for tool in ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
dir=$(mktemp -d "${BENCH_DIR:-/tmp}/vellumark-workspace-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { # command...: wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

cat "$many"/* >/dev/null # warm the page cache

# mode: median of the in-process time and of the peak RSS (MiB) over the runs
measure() {
    local mode=$1 times=() rss=() line
    "$bench" "$mode" "$many" >/dev/null # warm-up
    for _ in $(seq "$runs"); do
        line=$("$bench" "$mode" "$many")
        times+=("$(sed -E 's/.* in ([0-9.]+) s.*/\1/' <<<"$line")")
        rss+=("$(sed -E 's/.*peak RSS ([0-9]+) MiB.*/\1/' <<<"$line")")
    done
    printf '%-5s %s files: median %s s, peak RSS %s MiB (%s runs)\n' "$mode" \
        "$(ls "$many" | wc -l)" "$(printf '%s\n' "${times[@]}" | median)" \
        "$(printf '%s\n' "${rss[@]}" | median)" "$runs"
}
measure read
measure open

# saveAll with a new cover slightly larger than the old one, so most files grow.
ffmpeg -v error -y -i "$data/src/cover.jpg" -q:v 3 "$dir/cover.jpg"
cp -r --reflink=never "$many" "$dir/episodes"
sync
saved=$("$bench" save-all "$dir/episodes" "$dir/cover.jpg" | grep save-all)
echo "$saved (new cover $(stat -c %s "$dir/cover.jpg") bytes)"
echo "sizes: $(du -sb "$many" | cut -f1) bytes before, $(du -sb "$dir/episodes" | cut -f1) after"

rm -rf "$dir/episodes"
sync
echo "cp -r:        $(seconds cp -r --reflink=never "$many" "$dir/copy") s"
rm -rf "$dir/copy"
sync
echo "cp -r + sync: $(seconds sh -c "cp -r --reflink=never '$many' '$dir/copy' && sync") s"
