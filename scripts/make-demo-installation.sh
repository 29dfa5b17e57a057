#!/usr/bin/env bash
# Creates a complete demo Pellix installation in DIR, for trying Vantor without Pellix:
#
#   DIR/pellix.ini               the host's settings: the SQLite ("ACCESS") catalogue on drive C
#   DIR/pellix.exe               a Windows executable whose version resource says 4.0.0.15
#   DIR/Vantor/                  Vantor's program folder: vantor.ini (scanning allowed all day,
#                                the task's pictures and music selected) and drives.ini (drive C
#                                is DIR/drive_c)
#   DIR/drive_c/Pellix/Data/     C:\Pellix\Data\: pellix_Data.mdb (version 4.0) and Samples.tsk
#   DIR/drive_c/Samples/         C:\Samples\: pictures and music named by the scan task
#
#   bash scripts/make-demo-installation.sh DIR
#
# A DIR made by this script earlier is replaced; any other existing, non-empty DIR is refused.
# Needs the packages of scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: make-demo-installation.sh DIR}
marker=.vantor-demo-installation

for tool in sqlite3 convert ffmpeg lame x86_64-w64-mingw32-windres x86_64-w64-mingw32-as x86_64-w64-mingw32-ld; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

if [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
  if [ ! -e "$dir/$marker" ]; then
    echo "$dir exists and is not a demo installation; choose an empty or new folder" >&2
    exit 1
  fi
  rm -rf "$dir"
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
touch "$dir/$marker"

drive="$dir/drive_c"
data="$drive/Pellix/Data"
samples="$drive/Samples"
mkdir -p "$dir/Vantor" "$data" "$samples/Holiday"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The host's settings, in the host's own form: "key - value" lines ending in CR LF.
printf '%s\r\n' \
  "Database Engine - ACCESS" \
  "Database Server - " \
  'Database Path - C:\Pellix\Data\' \
  "Thumbnail Spec - tn_" \
  "Thumbnail Spec Type - prefix" \
  "File Type - Photos,.jpg" \
  "File Type - Photos,.jpeg" \
  "File Type - Photos,.png" \
  "File Type - Photos,.gif" \
  "File Type - Photos,.bmp" \
  "File Type - Music,.mp3" \
  "File Type - Music,.wma" \
  "Cache Thumbs Low - False" \
  "Cache Thumbs Med - True" \
  "Cache Thumbs High - False" > "$dir/pellix.ini"

# Vantor's own settings, chosen for the demo: scanning allowed all day, the sample task scanned
# with its sub-folders, every picture and music type selected.
printf '%s\r\n' \
  "[Settings]" \
  "Database - Current" \
  "Background Scanning - Very Aggressive" \
  "CPU Threshhold - 50" \
  "Start Time - 12:00 AM" \
  "Stop Time - 11:59 PM" \
  "Run Per CPU - 0" \
  "Run Per Time - 1" \
  "On Day 1 - 1" "On Day 2 - 1" "On Day 3 - 1" "On Day 4 - 1" "On Day 5 - 1" "On Day 6 - 1" "On Day 7 - 1" \
  "Look For - Photos" \
  "Look For - Music" \
  "File Type - .jpg" "File Type - .jpeg" "File Type - .png" "File Type - .gif" "File Type - .bmp" \
  "File Type - .mp3" "File Type - .wma" \
  "Discover Folders - 1" \
  "Scan CD Drive - " \
  "Scan CD Delay - 1" \
  "Do Not Scan DVD - 1" \
  "Scan Per Tasks - 1" \
  "Scan CD - 0" \
  "Scanning Folders At - " > "$dir/Vantor/vantor.ini"

# Drive C of every Windows-form path is the folder drive_c of the installation.
printf 'C - fixed - %s - DEMO\r\n' "$drive" > "$dir/Vantor/drives.ini"

# pellix.exe: a minimal executable with the host's version resource.
cat > "$work/version.rc" <<'EOF'
1 VERSIONINFO
FILEVERSION 4,0,0,15
PRODUCTVERSION 4,0,0,15
FILEFLAGSMASK 0x3f
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "ProductName", "Pellix"
      VALUE "ProductVersion", "4.0.0.15"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
EOF
printf '.globl _start\n.text\n_start:\n ret\n' > "$work/start.s"
x86_64-w64-mingw32-as "$work/start.s" -o "$work/start.o"
# Without the mingw compiler there is no C preprocessor; the script needs none.
x86_64-w64-mingw32-windres --preprocessor=cat -i "$work/version.rc" -o "$work/version.o"
x86_64-w64-mingw32-ld -e _start -o "$dir/pellix.exe" "$work/start.o" "$work/version.o"

# The catalogue, at the version of this pellix.exe.
sqlite3 -bail "$data/pellix_Data.mdb" < "$root/schema/sqlite.sql"
sqlite3 -bail "$data/pellix_Data.mdb" "INSERT INTO DatabaseStats (AtVersion) VALUES ('4.0');"

# The scan task: the sample folder (new sub-folders are found when "Discover New Folders" is on).
printf '%s\r\n' \
  "Task Name - Samples" \
  'Folder -1] Local C:\Samples"1"0' > "$data/Samples.tsk"

# Pictures: a few kinds, a duplicate, names with an apostrophe and non-ASCII letters, a thumbnail
# of the host (never catalogued) and a file of a type nobody selected.
# im OUTPUT ARGUMENTS...: a picture without the time stamps that would make each run differ.
im() { local out=$1; shift; convert "$@" -strip -define png:exclude-chunks=date,time "$out"; }
im "$samples/sunset.jpg" -size 320x240 gradient:orange-purple
cp "$samples/sunset.jpg" "$samples/sunset (copy).jpg"
im "$samples/tn_sunset.jpg" -size 160x120 gradient:orange-purple
im "$samples/O'Brien's logo.png" -size 200x200 xc:white -fill navy -draw "circle 100,100 100,20"
im "$samples/Grüße aus Köln.gif" -size 96x64 xc:white -fill darkgreen -draw "rectangle 10,10 86,54"
im "BMP3:$samples/board.bmp" -size 128x96 pattern:checkerboard
im "$samples/Holiday/beach.jpeg" -seed 7 -size 256x192 plasma:skyblue-white
printf 'Shopping list\r\n' > "$samples/notes.txt"

# Music: MP3 files with ID3 tags and a WMA file with title and author.
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=3" -ac 2 -ar 44100 "$work/a.wav"
ffmpeg -v error -f lavfi -i "sine=frequency=660:duration=2" -ac 2 -ar 44100 "$work/e.wav"
lame --quiet -b 128 --id3v2-only --ta "The Demo Band" --tt "Tuning A" --tl "Samples" "$work/a.wav" "$samples/Tuning A.mp3"
lame --quiet -b 96 --add-id3v2 --ta "Ensemble Ünïcode" --tt "Quinte" "$work/e.wav" "$samples/Holiday/quinte.mp3"
ffmpeg -v error -i "$work/a.wav" -c:a wmav2 -b:a 64k -metadata title="Windows Tune" -metadata author="The Demo Band" \
  "$samples/Windows Tune.wma"

echo "Demo installation in $dir"
echo "  program folder: $dir/Vantor"
echo "  catalogue:      C:\\Pellix\\Data\\pellix_Data.mdb ($data/pellix_Data.mdb)"
echo "  scan task:      C:\\Samples\\ ($samples)"
