#!/usr/bin/env bash
# Builds Vantor and starts it on a demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vantor
echo "Vantor built: build/bin/vantor"
