#!/bin/sh
# Runs the memo benchmark on the Free Pascal compiler's sources concatenated
# (about 8.7 MB): builds memo_bench, makes the file, prints the ratios.
set -e
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat /usr/share/fpcsrc/3.2.2/compiler/*.pas > "$dir/compiler.pas"
# The same as a UTF-8 file: re-encoded, with a Cyrillic and German comment on every fourth line.
iconv -c -f WINDOWS-1252 -t UTF-8 "$dir/compiler.pas" |
  awk 'NR % 4 == 0 { print $0 " // Комментарий, Grüße"; next } { print }' > "$dir/compiler-utf8.pas"
flock /tmp/toolbox-build.lock cmake --build "$BUILD" --target memo_bench
for f in compiler.pas compiler-utf8.pas; do
  echo "input $f: $(wc -c < "$dir/$f") bytes, $(wc -l < "$dir/$f") lines"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} flock /tmp/toolbox-build.lock "$BUILD/bin/memo_bench" "$dir/$f"
done
