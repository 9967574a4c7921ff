#!/usr/bin/env bash
# Builds the benchmark's picture corpus in DIR (default build/bench-codec-corpus)
# from pictures that Debian packages ship:
#  - adwaita-icon-theme: the 512x512 PNG icons of places, devices and mimetypes,
#    converted with ImageMagick to Windows V3 bitmaps (24-bit 256x256 and
#    8-bit palette 128x128, flattened on the button-face grey) and to icons
#    with 48, 32 and 16 pixel images;
#  - the BMP and ICO files kept with the catalogue's tests (BMP Suite, pillow,
#    doublecmd; see catalogue/tests/data/README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/bench-codec-corpus}
icons=/usr/share/icons/Adwaita/512x512
mkdir -p "$out"
cp "$root"/catalogue/tests/data/*.bmp "$root"/catalogue/tests/data/*.ico "$out"/
rm -f "$out"/bug778204.ico # damaged on purpose
if [ -d "$icons" ] && command -v convert >/dev/null; then
  for png in $(ls "$icons"/places/*.png "$icons"/devices/*.png "$icons"/mimetypes/*.png | sort | head -24); do
    name=$(basename "$png" .png)
    [ -f "$out/$name-24.bmp" ] && continue
    convert "$png" -resize 256x256 -background '#D4D0C8' -flatten -type TrueColor "BMP3:$out/$name-24.bmp"
    convert "$png" -resize 128x128 -background '#D4D0C8' -flatten -colors 256 -type Palette "BMP3:$out/$name-8.bmp"
    convert "$png" -define icon:auto-resize=48,32,16 "$out/$name.ico"
  done
else
  echo "make-corpus: adwaita-icon-theme or imagemagick missing; only the test pictures are used" >&2
fi
echo "$out"
