#!/bin/sh
# Builds the Debian package and checks what it holds and depends on.
# usage: package_test.sh BUILD_DIR PROGRAM...
set -eu
build=$1
shift
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "package_test: skipped: dpkg-deb or dpkg-shlibdeps is missing (Debian's dpkg-dev)"
  exit 0
fi
fail() { echo "package_test: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/toolbox_*.deb)
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
expected="./usr/share/toolbox/INSTALLED"
for p in "$@"; do
  expected="$expected ./usr/bin/$p"
  case $p in
    tessaro|glyra|skalor|idehost)
      expected="$expected ./usr/share/applications/$p.desktop ./usr/share/icons/hicolor/scalable/apps/$p.svg" ;;
  esac
done
for f in $expected; do
  printf '%s\n' "$contents" | grep -q -x -F "$f" || fail "the package lacks $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins; do
  printf '%s\n' "$depends" | grep -q "$dep" || fail "Depends lacks $dep: $depends"
done
echo "package_test: ok: $(basename "$deb"): $depends"
