#!/usr/bin/env bash
# Peak memory of `vantor --once` over the worst files that can be made: an MP3 of 157 kB whose
# compressed ID3 title inflates to 128 MB, an MP3 whose whole tag is unsynchronised, a JPEG of
# 8000 x 8000 pixels and a PNG of 20000 x 20000 pixels (1.2 MB on disk, 1.2 GB decoded), beside
# the demo installation's own files. Prints the program's peak resident size (goal: under 150 MB
# with two workers), its exit status and summary, and what the catalogue holds for those files.
#
# scripts/bench-worst-files.sh [path of the vantor program]   (default: build/bin/vantor)
set -euo pipefail
cd "$(dirname "$0")/.."
vantor=${1:-build/bin/vantor}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/make-demo-installation.sh "$work/demo" >/dev/null
samples="$work/demo/drive_c/Samples"
python3 - "$samples" tests/fixtures/media/none.mp3 <<'PY'
import struct, sys, zlib
samples, audio_path = sys.argv[1], sys.argv[2]
audio = open(audio_path, 'rb').read()
def synchsafe(v): return bytes([(v >> 21) & 0x7f, (v >> 14) & 0x7f, (v >> 7) & 0x7f, v & 0x7f])
inflated = b'\0' + b'A' * (128 << 20)
title = struct.pack('>I', len(inflated)) + zlib.compress(inflated, 9)
body = b'TIT2' + struct.pack('>I', len(title)) + b'\0\x80' + title
open(samples + '/bomb.mp3', 'wb').write(b'ID3\x03\x00\x00' + synchsafe(len(body)) + body + audio)
coded = body.replace(b'\xff', b'\xff\x00')
open(samples + '/unsync.mp3', 'wb').write(b'ID3\x03\x00\x80' + synchsafe(len(coded)) + coded + audio)
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
w = h = 20000
packer = zlib.compressobj(9)
row = b'\0' * (1 + 3 * w)
pixels = b''.join(packer.compress(row) for _ in range(h)) + packer.flush()
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', pixels) + chunk(b'IEND', b'')
open(samples + '/huge.png', 'wb').write(png)
PY
ffmpeg -loglevel error -f lavfi -i color=black:s=8000x8000 -frames:v 1 -y "$samples/huge.jpg"
ls -l "$samples"/bomb.mp3 "$samples"/unsync.mp3 "$samples"/huge.png "$samples"/huge.jpg | awk '{print "  " $5 " bytes  " $NF}'

set +e
/usr/bin/time -f '%M' -o "$work/peak" "$vantor" --home "$work/demo/Vantor" --headless --once >"$work/out" 2>"$work/err"
status=$?
set -e
echo "peak resident size: $(( $(tail -n 1 "$work/peak") / 1024 )) MB (goal: under 150 MB); exit status $status"
grep -h '^Summary' "$work/err" || true
grep -h 'Unable' "$work/out" || true
sqlite3 -header "$work/demo/drive_c/Pellix/Data/pellix_Data.mdb" \
  "select FileName, length(Title) as title_length, Height, md5 is not null as fingerprinted from filedata
   where FileName in ('bomb.mp3', 'unsync.mp3', 'huge.png', 'huge.jpg') order by FileName"
