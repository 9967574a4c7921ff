#!/bin/sh
# Runs the installed glyra.thumbnailer's Exec line as a file manager does: %s the size,
# %i the input path, %u its URI, %o the output PNG; glyra-tool found through PATH.
# Every good picture gets a PNG; every damaged one fails within the time limit and
# leaves no file.
# usage: thumbnailer_test.sh BUILD_DIR PICTURES_DIR
set -eu
build=$1 pictures=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "thumbnailer_test: $*" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/thumbnailers/glyra.thumbnailer
[ -f "$entry" ] || fail "no share/thumbnailers/glyra.thumbnailer"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
mime=$(sed -n 's/^MimeType=//p' "$entry")
[ "$mime" = "image/emf;image/x-emf;image/wmf;image/x-wmf;application/x-msmetafile;image/vnd.microsoft.icon;image/x-icon;" ] ||
  fail "MimeType is $mime"
PATH=$prefix/bin:$PATH
command -v "$try_exec" >/dev/null || fail "TryExec $try_exec is not on the PATH"

# The command line of one run, with the field codes replaced as the thumbnail
# specification says (each argument one word; our paths hold no spaces).
thumb() { # SIZE INPUT OUTPUT
  cmd=
  for word in $exec_line; do
    case $word in
      %s) word=$1 ;;
      %i) word=$2 ;;
      %u) word=file://$2 ;;
      %o) word=$3 ;;
      %%) word=% ;;
    esac
    cmd="$cmd $word"
  done
  # shellcheck disable=SC2086
  $cmd
}

out=$prefix/out
mkdir -p "$out"
good=0
for f in "$pictures"/ico/*.ico "$pictures"/emf/*.emf "$pictures"/wmf/*.wmf; do
  for size in 128 256; do
    png=$out/$(basename "$f").$size.png
    # The 2 s limit is wall-clock time: on a machine busy with other work a good file
    # may reach it, so that one failure (and only that) is tried once more.
    if ! thumb $size "$f" "$png" 2>"$out/err"; then
      grep -q 'time limit reached' "$out/err" && echo "thumbnailer_test: $(basename "$f") timed out once, again"
      grep -q 'time limit reached' "$out/err" && thumb $size "$f" "$png" 2>"$out/err" ||
        fail "$(basename "$f") at $size failed: $(cat "$out/err")"
    fi
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    good=$((good + 1))
  done
done

# Damaged: the corpus's broken files, and the first half of every good one.
cut=$prefix/cut
mkdir -p "$cut"
for f in "$pictures"/ico/*.ico "$pictures"/emf/*.emf "$pictures"/wmf/*.wmf; do
  head -c $(($(wc -c <"$f") / 2)) "$f" >"$cut/$(basename "$f")"
done
bad=0
for f in "$pictures"/ico-bad/* "$pictures"/wmf-bad/* "$pictures"/bmp-bad/* "$cut"/*; do
  png=$out/bad.png
  start=$(date +%s%N)
  if thumb 128 "$f" "$png" 2>/dev/null; then fail "$(basename "$f") is damaged, yet made a thumbnail"; fi
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ ! -e "$png" ] || fail "$(basename "$f") left $png behind"
  [ "$ms" -lt 2000 ] || fail "$(basename "$f") took $ms ms"
  bad=$((bad + 1))
done
[ -z "$(ls -A "$out" | grep -v '\.png$' | grep -v '^err$')" ] || fail "temporary files were left: $(ls "$out")"
echo "thumbnailer_test: ok: $good thumbnails, $bad damaged files refused"
