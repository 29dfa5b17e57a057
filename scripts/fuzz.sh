#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer: the
# image and audio probes (seeded with the media fixtures), the readers of vantor.ini,
# vantor-extra.ini, drives.ini, pellix.ini, task files and pellix.exe's version resource (seeded
# with a demo installation's files, each behind the byte that chooses its reader), and the control
# socket's request line. Runs each for a bounded time. Exits non-zero when a target crashes, runs out of memory or time, or trips a
# sanitizer; the input that did it is kept in <build folder>/fuzz-artifacts.
#
# scripts/fuzz.sh [build folder] [seconds per target]     (defaults: build-fuzz, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOR_FUZZ=ON -DVANTOR_SANITIZE=ON -DVANTOR_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzz_image fuzz_audio fuzz_files fuzz_control

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts" "$corpus/image" "$corpus/audio" "$corpus/files" "$corpus/control"
media=tests/fixtures/media
cp "$media"/*.jpg "$media"/*.png "$media"/*.gif "$media"/*.bmp "$media"/*.tif "$corpus/image/"
cp "$media"/*.mp3 "$media"/*.wma tests/fixtures/fuzz/*.mp3 "$corpus/audio/"
demo="$corpus/demo"
bash scripts/make-demo-installation.sh "$demo" >/dev/null
seed() { { printf "\\$(printf '%03o' "$1")"; cat "$2"; } > "$corpus/files/$1-$(basename "$2")"; }
seed 0 "$demo/Vantor/vantor.ini"
printf 'Run On Battery - 1\r\n' > "$corpus/extra.ini"; seed 1 "$corpus/extra.ini"
seed 2 "$demo/Vantor/drives.ini"
seed 3 "$demo/pellix.ini"
seed 4 "$demo/pellix.exe"
seed 5 "$demo/drive_c/Pellix/Data/Samples.tsk"
rm -rf "$demo"
for request in status "status json" pause resume quit scan-now; do printf '%s\n' "$request" > "$corpus/control/$request"; done

status=0
# The audio target may take no single allocation past 128 MB: a tag that inflates beyond its file
# is a failure, not a slow run. The control target runs millions of requests in its time, and the
# sanitizer's quarantine of freed memory alone brings it near 512 MB: a request line that takes
# more than 64 MB at once is its failure.
declare -A limits=([image]="-rss_limit_mb=2048" [audio]="-rss_limit_mb=1024 -malloc_limit_mb=128"
                   [files]="-rss_limit_mb=1024 -malloc_limit_mb=128" [control]="-rss_limit_mb=1024 -malloc_limit_mb=64")
for target in image audio files control; do
  echo "fuzz_$target: ${seconds} s"
  # shellcheck disable=SC2086
  if ! QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 ${limits[$target]} \
      -artifact_prefix="$artifacts/fuzz_$target-" -print_final_stats=1 "$corpus/$target" 2> "$artifacts/fuzz_$target.log"; then
    echo "fuzz_$target FAILED; see $artifacts/fuzz_$target.log" >&2
    tail -n 40 "$artifacts/fuzz_$target.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$artifacts/fuzz_$target.log" || true
  fi
done
exit $status
