#!/usr/bin/env bash
# Builds the codec benchmark, makes its corpus and runs it under the shared
# build lock. Extra arguments go to Google Benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
flock /tmp/toolbox-build.lock cmake --build "$build" -j2 --target glyra_codec_bench
corpus=$("$root/bench/codec/make-corpus.sh" "$build/bench-codec-corpus")
flock /tmp/toolbox-build.lock "$build/bin/glyra_codec_bench" "$corpus" "$@"
