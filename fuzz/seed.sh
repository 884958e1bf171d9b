#!/usr/bin/env bash
# seed.sh CORPUS_DIR: fills CORPUS_DIR/<target>/ with the sample files each fuzz target starts
# from (the shared sample files, the repository's test files and fuzz/seeds). Existing corpus
# files are kept, so a corpus grown by earlier runs goes on growing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:?usage: seed.sh CORPUS_DIR}"
shared="${VELLUMARK_FIXTURES_DIR:-$root/../shared/fixtures}"

copy() { # target, files...
    local target="$1"
    shift
    mkdir -p "$out/$target"
    for file in "$@"; do
        [ -f "$file" ] && cp -f "$file" "$out/$target/seed-$(basename "$file")"
    done
    return 0
}

shopt -s nullglob
mp3=("$shared"/*.mp3 "$root"/tests/fixtures/*.mp3 "$root"/tests/fixtures/regressions/*.mp3)
mp4=("$shared"/*.m4[ab] "$shared"/*.mp4 "$root"/tests/fixtures/*.m4[ab]
     "$root"/tests/fixtures/regressions/*.m4[ab])
chapters=("$here"/seeds/chapters/* "$root"/tests/fixtures/chapters/*)
templates=("$here"/seeds/*.podcasttemplate "$root"/tests/fixtures/*.podcasttemplate
           "$root"/tests/fixtures/regressions/*.podcasttemplate)

copy fuzz_read_mp3 "${mp3[@]}"
copy fuzz_read_mp4 "${mp4[@]}"
copy fuzz_roundtrip "${mp3[@]}" "${mp4[@]}"
copy fuzz_template "${templates[@]}"
copy fuzz_chapters "${chapters[@]}"
