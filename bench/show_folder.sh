#!/usr/bin/env bash
# show_folder.sh [COPIES]: times `vellumark-cli show --json` over a folder of COPIES copies of
# each sample file plus a 5 MB and a 500 MB MP3, then compares the two large files alone.
# Reading must touch only the tag and the first audio frames (and an ID3v1 trailer), so the
# 500 MB file should cost about what the 5 MB one does, in time and in memory.
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# VELLUMARK_FIXTURES (default ../shared/fixtures), TMPDIR (where the 0.5 GB folder goes).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
copies="${1:-100}"
fixtures="${VELLUMARK_FIXTURES:-$root/../shared/fixtures}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vellumark-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
folder="$work/folder"
mkdir "$folder"

samples=("$fixtures"/*.mp3 "$fixtures"/*.m4a "$fixtures"/*.m4b)
for ((i = 1; i <= copies; i++)); do
    for sample in "${samples[@]}"; do cp "$sample" "$folder/$i-$(basename "$sample")"; done
done

# A CBR file without a Xing header, grown by repeating its audio between the tag and the
# ID3v1 trailer: real bytes, no holes. Its length frame is renamed (and so kept as an unknown
# frame), so the duration has to come from the audio frames and the file size.
python3 - "$fixtures/mp3-lame-cbr-noxing.mp3" "$folder" <<'PY'
import sys

source, folder = sys.argv[1], sys.argv[2]
data = open(source, "rb").read()
size = ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F))
head = 10 + size + (10 if data[5] & 0x10 else 0)
tail = 128 if data[-128:-125] == b"TAG" else 0
tag, audio, trailer = data[:head], data[head:len(data) - tail], data[len(data) - tail:]
tag = tag.replace(b"TLEN", b"XLEN")

for name, target in (("large-5MB.mp3", 5 << 20), ("large-500MB.mp3", 500 << 20)):
    block = audio * max(1, (8 << 20) // len(audio))
    with open(f"{folder}/{name}", "wb") as out:
        out.write(tag)
        left = target - len(tag) - len(trailer)
        while left > 0:
            piece = block[:left]
            out.write(piece)
            left -= len(piece)
        out.write(trailer)
PY

small="$folder/large-5MB.mp3" large="$folder/large-500MB.mp3"
count=$(find "$folder" -type f | wc -l)
echo "folder: $count files, $(du -sh "$folder" | cut -f1)"
"$cli" show --json "$small" "$large" | python3 -c 'import json, sys
for entry in json.load(sys.stdin):
    print(entry["file"].rsplit("/", 1)[-1] + ": duration", entry["duration"], "ms")'


# Drops the two large files from the page cache so a run that read them whole would show.
evict() {
    python3 -c 'import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' \
        "$small" "$large"
}

echo
echo "== show --json over the whole folder"
cd "$folder"
files=(*)
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs 10 -n "show --json over ${#files[@]} files" \
        "$cli show --json ${files[*]}"
else
    time "$cli" show --json "${files[@]}" >/dev/null
fi

echo
echo "== one large file, cold page cache: seconds, max RSS, major/minor page faults"
for file in "$small" "$large"; do
    for run in 1 2 3; do
        evict
        /usr/bin/time -f "$(basename "$file") run $run: %e s, %M KiB max RSS, %F major, %R minor faults" \
            "$cli" show --json "$file" >/dev/null
    done
done

if command -v hyperfine >/dev/null; then
    echo
    echo "== one large file, warm page cache"
    hyperfine -N --warmup 3 --runs 30 -n "show --json 5 MB" "$cli show --json $small" \
        -n "show --json 500 MB" "$cli show --json $large"
fi
