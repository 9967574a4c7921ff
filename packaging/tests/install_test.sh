#!/bin/sh
# Installs the build into a temporary prefix and runs each command-line tool from there.
# usage: install_test.sh BUILD_DIR VERSION PROGRAM...
set -eu
build=$1 version=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="share/toolbox/INSTALLED share/mime/packages/toolbox-pascal.xml
  share/doc/toolbox/copyright share/doc/toolbox/changelog.gz"
for p in "$@"; do
  expected="$expected bin/$p share/man/man1/$p.1.gz"
  case $p in
    tessaro|glyra|skalor|idehost)
      expected="$expected share/applications/$p.desktop share/icons/hicolor/scalable/apps/$p.svg
        share/metainfo/invalid.toolbox.$p.metainfo.xml" ;;
  esac
done
for f in $expected; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
extra=$(cd "$prefix/bin" && for f in *; do case " $* " in *" $f "*) ;; *) echo "$f" ;; esac; done)
[ -z "$extra" ] || fail "bin holds more than the programs: $extra"
if command -v desktop-file-validate >/dev/null; then
  for d in "$prefix"/share/applications/*.desktop; do
    desktop-file-validate "$d" >/dev/null || fail "$(basename "$d") is not a valid desktop entry"
  done
fi
if command -v appstreamcli >/dev/null; then
  for m in "$prefix"/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$m" >"$prefix/as.log" 2>&1 ||
      { cat "$prefix/as.log" >&2; fail "$(basename "$m") does not validate"; }
  done
fi
# Every man page reads as one: gzip'd, and names its program.
for p in "$@"; do
  page=$prefix/share/man/man1/$p.1.gz
  gzip -dc "$page" | grep -q "^\.SH EXIT STATUS" || fail "$p.1.gz has no exit status section"
  gzip -dc "$page" | sed -n '/^\.SH NAME/,/^\.SH/p' | grep -q "$p" || fail "$p.1.gz does not name $p"
done
cat "$prefix/share/toolbox/INSTALLED" | grep -q XDG_CONFIG_HOME || fail "INSTALLED says nothing"

for tool in tessaro-export glyra-tool trovix-grep; do
  "$prefix/bin/$tool" --help | grep -q "$tool" || fail "$tool --help does not name the tool"
  v=$("$prefix/bin/$tool" --version)
  [ "$v" = "$tool $version" ] || fail "$tool --version says '$v', the project is $version"
done

# The tools work from the installed copy; being installed, nothing is written beside them.
work=$prefix/work
mkdir -p "$work/src"
printf 'unit a;\r\ninterface\r\nprocedure Needle;\r\nend.\r\n' > "$work/src/a.pas"
out=$("$prefix/bin/trovix-grep" -n Needle "$work/src/*.pas")
printf '%s\n' "$out" | grep -q -x '  3 procedure Needle;' || fail "trovix-grep printed: $out"
"$prefix/bin/tessaro-export" --html -o "$work/a.html" "$work/src/a.pas"
grep -q 'Needle' "$work/a.html" || fail "tessaro-export wrote no page"
mkdir -p "$work/cat"
"$prefix/bin/glyra-tool" add "$work/cat" Topic "$here/../../catalogue/tests/data/pal8.bmp" >/dev/null
"$prefix/bin/glyra-tool" check "$work/cat" >/dev/null || fail "glyra-tool check failed"
"$prefix/bin/glyra-tool" export "$work/cat" Topic '#1' - | cmp -s - "$here/../../catalogue/tests/data/pal8.bmp" ||
  fail "glyra-tool exported other bytes"
echo "install_test: ok"
