#!/usr/bin/env bash
# cli_start.sh: times the start of `vellumark-cli --version` (and `show` of one small file)
# against an empty C++ program built with the same compiler and flags and linked with the same
# C++ standard library, in ROUNDS rounds of one hyperfine run each. Prints each round's wall and
# processor times and the median over the rounds of the difference to the empty program; the
# target is under 1 ms for `--version`. Then the shared libraries each loads and, when valgrind
# is installed, the instructions each runs (steady where timings are noisy).
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# VELLUMARK_FIXTURES (default ../shared/fixtures), ROUNDS (default 5), RUNS (default 200).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
fixtures="${VELLUMARK_FIXTURES:-$root/../shared/fixtures}"
rounds="${ROUNDS:-5}"
runs="${RUNS:-200}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"
command -v hyperfine >/dev/null || { echo "missing: hyperfine" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/vellumark-cli-start.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The release flags of the tree the program comes from, when it is one; libstdc++ stays linked
# although the program uses none of it, as every C++ program here does.
flags="-O3 -DNDEBUG"
cache="$(dirname "$(dirname "$cli")")/CMakeCache.txt"
if [ -f "$cache" ]; then
    flags="$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$cache")"
fi
echo 'int main() { return 0; }' >"$work/empty.cpp"
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 $flags "$work/empty.cpp" -o "$work/empty" -Wl,--no-as-needed -lstdc++ -lm
sample="$fixtures/mp3-ffmpeg-v23-basic.mp3"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Per command of a round: the median wall time and the mean processor time (user + system), in
# ms. On a busy machine the wall time mostly measures the wait for a processor; the processor
# time much less so.
figures() { python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%.3f %.3f" % (r["median"] * 1000, (r["user"] + r["system"]) * 1000))' "$1"; }

echo "wall (median) / processor (mean) in ms: empty, --version, show FILE" \
     "($rounds rounds of $runs runs)"
for ((i = 0; i < rounds; i++)); do
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/round.json" --style none \
        "$work/empty" "$cli --version" "$cli show $sample" >/dev/null 2>&1
    read -r empty emptyCpu version versionCpu show showCpu < <(figures "$work/round.json" |
        paste -sd " ")
    echo "  $empty/$emptyCpu $version/$versionCpu $show/$showCpu"
    for kind in version show; do
        awk -v a="${!kind}" -v b="$empty" 'BEGIN { printf "%.3f\n", a - b }' >>"$work/$kind.txt"
        cpu="${kind}Cpu"
        awk -v a="${!cpu}" -v b="$emptyCpu" 'BEGIN { printf "%.3f\n", a - b }' >>"$work/$kind-cpu.txt"
    done
done
echo "over the empty program (median of the rounds), wall / processor:" \
     "--version +$(median <"$work/version.txt") / +$(median <"$work/version-cpu.txt") ms," \
     "show FILE +$(median <"$work/show.txt") / +$(median <"$work/show-cpu.txt") ms"

echo "shared libraries loaded:"
echo "  empty: $(ldd "$work/empty" | awk '/=>/ { print $1 }' | tr '\n' ' ')"
echo "  vellumark-cli: $(ldd "$cli" | awk '/=>/ { print $1 }' | tr '\n' ' ')"
if command -v valgrind >/dev/null; then
    instructions() {
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
            awk '/Collected/ { print $4 }'
    }
    echo "instructions: empty $(instructions "$work/empty")," \
         "--version $(instructions "$cli" --version), show FILE $(instructions "$cli" show "$sample")"
fi
