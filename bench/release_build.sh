# Sourced by the timing scripts: `root` is the checkout, and `release_binary PATH` brings the
# Release tree (build-release/) up to date and prints where PATH lies in it.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release_binary() {
    "$root/scripts/build" build-release Release >&2
    echo "$root/build-release/$1"
}
