#!/usr/bin/env bash
# Sets everything up, creates a demo Pellix installation (SQLite catalogue, a scan task over a
# folder of sample pictures and music) and runs Vantor's main job on it once: the folder scan
# over every task folder, then the completion of every row. Prints the catalogued rows.
#   bash scripts/demo.sh [DIR]        (default DIR: demo/ in the source tree)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
demo=${1:-$root/demo}

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vantor

rm -rf "$demo"
bash scripts/make-demo-installation.sh "$demo" >/dev/null
home="$demo/Vantor"

echo "== vantor --once --headless --home $home"
build/bin/vantor --home "$home" --once --headless

catalogue=$(find "$demo" -iname 'pellix_data.mdb' | head -n 1)
echo
echo "== Catalogue rows ($catalogue)"
sqlite3 -header -column "$catalogue" "
  select Drive || ':' || filefolder || FileName as path, FileType as type, crc32, md5,
         case when Width is null then '' else Width || 'x' || Height end as picture,
         coalesce(artist, '') as artist, coalesce(Title, '') as title
  from filedata order by path;"
echo
echo "Start the window on the same installation with:"
echo "  build/bin/vantor --home $home"
