#!/bin/sh
# Runs the memo benchmark on the Free Pascal compiler's sources concatenated
# (about 8.7 MB): builds memo_bench, makes the file, prints the ratios.
set -e
cd "$(dirname "$0")/../.."
BUILD=${BUILD_DIR:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat /usr/share/fpcsrc/3.2.2/compiler/*.pas > "$dir/compiler.pas"
echo "input: $(wc -c < "$dir/compiler.pas") bytes, $(wc -l < "$dir/compiler.pas") lines"
flock /tmp/toolbox-build.lock cmake --build "$BUILD" --target memo_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} flock /tmp/toolbox-build.lock "$BUILD/bin/memo_bench" "$dir/compiler.pas"
