#!/usr/bin/env bash
# cli_start.sh: times the start of `vellumark-cli --version` (and `show` of one small file)
# against an empty C++ program built with the same compiler and flags and linked with the same
# C++ standard library, in ROUNDS rounds of one hyperfine run each, the commands in turn.
# Prints each round's medians and the median over the rounds of the difference to the empty
# program; the target is under 1 ms for `--version`. Then the shared libraries each loads and,
# when valgrind is installed, the instructions each runs (steady where timings are noisy).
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
ms() { python3 -c 'import json, sys
for result in json.load(open(sys.argv[1]))["results"]: print("%.3f" % (result["median"] * 1000))' "$1"; }

echo "medians in ms: empty, --version, show FILE ($rounds rounds of $runs runs)"
for ((i = 0; i < rounds; i++)); do
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/round.json" --style none \
        "$work/empty" "$cli --version" "$cli show $sample" >/dev/null
    read -r empty version show < <(ms "$work/round.json" | paste -sd " ")
    echo "  $empty $version $show"
    echo "$version $empty" | awk '{ printf "%.3f\n", $1 - $2 }' >>"$work/version.txt"
    echo "$show $empty" | awk '{ printf "%.3f\n", $1 - $2 }' >>"$work/show.txt"
done
echo "over the empty program (median of the rounds): --version +$(median <"$work/version.txt") ms," \
     "show FILE +$(median <"$work/show.txt") ms"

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
