#!/usr/bin/env bash
# Builds the libFuzzer targets over the image and audio probes with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time over a corpus seeded with the media
# fixtures. Exits non-zero when a target crashes, runs out of memory or time, or trips a
# sanitizer; the input that did it is kept in <build folder>/fuzz-artifacts.
#
# scripts/fuzz.sh [build folder] [seconds per target]     (defaults: build-fuzz, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOR_FUZZ=ON -DVANTOR_SANITIZE=ON -DVANTOR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzz_image fuzz_audio

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts" "$corpus/image" "$corpus/audio"
media=tests/fixtures/media
cp "$media"/*.jpg "$media"/*.png "$media"/*.gif "$media"/*.bmp "$media"/*.tif "$corpus/image/"
cp "$media"/*.mp3 "$media"/*.wma "$corpus/audio/"

status=0
for target in image audio; do
  echo "fuzz_$target: ${seconds} s"
  if ! QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/fuzz_$target-" -print_final_stats=1 "$corpus/$target" 2> "$artifacts/fuzz_$target.log"; then
    echo "fuzz_$target FAILED; see $artifacts/fuzz_$target.log" >&2
    tail -n 40 "$artifacts/fuzz_$target.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$artifacts/fuzz_$target.log" || true
  fi
done
exit $status
