#!/usr/bin/env bash
# Builds the catalogue's fuzz targets with clang and libFuzzer and runs each
# for a while. Usage: catalogue/fuzz/run-libfuzzer.sh [SECONDS] [TARGET...]
# TARGET: lzrw, list, record, bitmap, icon, metafile (default: all). New inputs that libFuzzer finds
# go to build/fuzz-libfuzzer/corpus-TARGET; the seeds in corpus/ stay as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz-libfuzzer}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(lzrw list record bitmap icon metafile)
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}

mkdir -p "$out"
sources=(
  "$here/fuzz_targets.cpp" "$here/fuzz_pictures.cpp" "$here/libfuzzer_main.cpp"
  "$root"/catalogue/core/{lzrw,lists,listio,fileio,picture,bmpformat,iconformat,metaformat,emftowmf,datafile}.cpp
  "$root"/platform/base/src/{exception,ansi,atomicfile,paths}.cpp
)
for t in "${targets[@]}"; do
  # -max_len: whole 32 KiB chunks (a stored chunk is 32769 bytes), and for a
  # record two of them, so the full-chunk paths get fuzzed too.
  case $t in
    lzrw) entry=Lzrw max_len=32769 ;;
    list) entry=ListFile max_len=65600 ;;
    record) entry=Record max_len=65600 ;;
    bitmap) entry=Bitmap max_len=65600 ;;
    icon) entry=Icon max_len=65600 ;;
    metafile) entry=Metafile max_len=65600 ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
  esac
  bin=$out/glyra_fuzz_$t
  echo "building $bin"
  "$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -DGLYRA_FUZZ_ENTRY=$entry -I"$root/catalogue/core/include" -I"$root/platform/base/include" \
    "${sources[@]}" -o "$bin"
  mkdir -p "$out/corpus-$t"
  echo "running $t for $seconds s"
  "$bin" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 "$out/corpus-$t" "$here/corpus/$t"
done
