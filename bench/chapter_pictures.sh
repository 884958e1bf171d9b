#!/usr/bin/env bash
# chapter_pictures.sh: the bench's 60-minute MP3 with a ~300 KB JPEG in each of its 30 chapters.
# Times `show --json` beside TagLib reading the same file (target: at most TagLib's time), then
# saves a title edit and checks it stayed in place (same inode, same size) with the audio and
# every chapter picture unchanged.
#
# Environment: VELLUMARK_CLI (default: build-release/cli/vellumark-cli, brought up to date),
# BENCH_DATA (default /tmp/bench-data, made by ../shared/bench/make-data), BENCH_BIN (default
# /tmp/bench-bin, where ../shared/bench/peers/build puts taglib-peer), BENCH_PYTHON (a python3
# with mutagen; default python3), RUNS (default 20).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/release_build.sh"
data="${BENCH_DATA:-/tmp/bench-data}"
bin="${BENCH_BIN:-/tmp/bench-bin}"
python="${BENCH_PYTHON:-python3}"
runs="${RUNS:-20}"
cli="${VELLUMARK_CLI:-$(release_binary cli/vellumark-cli)}"
work="$(mktemp -d /tmp/vellumark-pictures-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Thirty different noisy JPEGs of about 300 KB, one per chapter of the bench's episode.
ffmpeg -nostdin -v error -f lavfi \
    -i "color=c=0x806040:s=1150x1150,noise=alls=30:allf=t+u,format=yuvj420p" \
    -frames:v 30 -q:v 4 "$work/picture-%02d.jpg"
cp --reflink=never "$data/ep60.mp3" "$work/source.mp3"
"$python" - "$work" <<'EOF'
import sys
from mutagen.id3 import ID3, APIC
work = sys.argv[1]
tag = ID3(f"{work}/source.mp3")
chapters = sorted(tag.getall("CHAP"), key=lambda c: c.start_time)
for n, chapter in enumerate(chapters):
    data = open(f"{work}/picture-{n + 1:02d}.jpg", "rb").read()
    chapter.sub_frames.add(APIC(encoding=0, mime="image/jpeg", type=0, desc="", data=data))
tag.save(f"{work}/source.mp3", v2_version=3, padding=lambda info: 4096)
EOF
file="$work/episode.mp3"
cp --reflink=never "$work/source.mp3" "$file"
echo "file: $(stat -c %s "$file") bytes, pictures: $(du -cb "$work"/picture-*.jpg | tail -1 | cut -f1) bytes"

hyperfine -N --warmup 2 --runs "$runs" --style basic \
    "$cli show --json $file" "$bin/taglib-peer read $file" 2>&1 | grep -E '^(Benchmark|  Time)'

inode="$(stat -c %i "$file")" size="$(stat -c %s "$file")"
"$cli" set --set title=Edited "$file"
[ "$(stat -c %i "$file")" = "$inode" ] && [ "$(stat -c %s "$file")" = "$size" ] &&
    echo "title saved in place" || echo "FAIL: the title save rewrote the file"
before="$(ffmpeg -v error -i "$work/source.mp3" -map 0:a -c copy -f streamhash -)"
after="$(ffmpeg -v error -i "$file" -map 0:a -c copy -f streamhash -)"
[ "$before" = "$after" ] && echo "audio packets unchanged" || echo "FAIL: audio packets changed"
"$python" - "$work/source.mp3" "$file" <<'EOF'
import sys
from mutagen.id3 import ID3
def pictures(path):
    chapters = sorted(ID3(path).getall("CHAP"), key=lambda c: c.start_time)
    return [[p.data for p in c.sub_frames.getall("APIC")] for c in chapters]
same = pictures(sys.argv[1]) == pictures(sys.argv[2])
print("chapter pictures unchanged" if same else "FAIL: chapter pictures changed")
EOF
