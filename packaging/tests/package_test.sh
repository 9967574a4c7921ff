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
    glyra-tool)
      expected="$expected ./usr/share/thumbnailers/glyra.thumbnailer" ;;
  esac
done
for f in $expected; do
  printf '%s\n' "$contents" | grep -q -x -F "$f" || fail "the package lacks $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins; do
  printf '%s\n' "$depends" | grep -q "$dep" || fail "Depends lacks $dep: $depends"
done
version=$(dpkg-deb --field "$deb" Version)
top=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/toolbox/changelog.gz | gzip -dc | head -n 1)
case $top in
  "toolbox ($version) "*) ;;
  *) fail "the changelog's newest entry is not $version: $top" ;;
esac
[ -z "$(dpkg-deb --info "$deb" postinst postrm 2>/dev/null)" ] || fail "the package has maintainer scripts"
# Lintian's verdict: no error and no warning (overrides only with a reason, in the package).
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    fail "lintian reports errors or warnings, or did not run (above)"
  fi
  echo "package_test: lintian: $(grep -c -E '^[IPX]: ' "$out/lintian.log") notes, no errors or warnings"
else
  echo "package_test: lintian is not installed; the package was not checked by it"
fi
echo "package_test: ok: $(basename "$deb"): $depends"
