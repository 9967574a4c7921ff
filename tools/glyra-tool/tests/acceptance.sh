#!/usr/bin/env bash
# Catalogue safety from outside, as a user would meet it:
#  1. two `add` runs and a `compact` started together, ROUNDS times: every picture of a run
#     that exited 0 is listed and exports byte-identical, a run that failed changed nothing;
#  2. `compact` killed at each of its file system calls in turn (strace injects SIGKILL),
#     then `check`: exit 0, every listed item byte-identical, nothing changed by the readers;
#     then another `compact`: no leftovers.
# Usage: acceptance.sh GLYRA_TOOL PICTURES_FOLDER [ROUNDS]
set -u
tool=$1
pics=$2
rounds=${3:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every listed item exports as the file it was added from (items keep the file's name);
# with "clean", nothing but the catalogue's two files is left in the folder.
verify() {
  local dir=$1 line topic name
  "$tool" check "$dir" >"$work/check.out" 2>&1 || fail "$dir: check: $(cat "$work/check.out")"
  while IFS= read -r line; do
    if [[ $line != $'\t'* ]]; then
      topic=$line
      continue
    fi
    name=$(cut -f2 <<<"$line")
    "$tool" export "$dir" "$topic" "$name" - | cmp -s - "$pics/$name" || fail "$dir: $topic/$name differs"
  done < <("$tool" list "$dir")
  [ "${2:-}" = clean ] || return 0
  local left
  left=$(cd "$dir" && ls -A | tr '\n' ' ')
  [ "$left" = "glyra.dat glyra.lst " ] || fail "$dir: files left: $left"
}

listed() { # dir topic: the topic's item names, one line
  "$tool" list "$1" | awk -v t="$2" '!/^\t/ { cur = $0; next } cur == t { split($0, f, "\t"); printf "%s ", f[2] }'
}

ok=0 refused=0
for r in $(seq "$rounds"); do
  d=$work/c$r
  mkdir "$d"
  "$tool" add "$d" Seed "$pics/pal8.bmp" "$pics/python.ico" >/dev/null || fail "seed $r"
  ("$tool" add "$d" A "$pics/rgb24.bmp" "$pics/TestDrawLine.emf" >/dev/null 2>"$d.ea"; echo $? >"$d.ra") &
  ("$tool" add "$d" B "$pics/doublecmd.ico" "$pics/TestRoundRect.wmf" >/dev/null 2>"$d.eb"; echo $? >"$d.rb") &
  ("$tool" compact "$d" >/dev/null 2>"$d.ec"; echo $? >"$d.rc") &
  wait
  for run in A B; do
    rc=$(cat "$d.r${run,,}")
    got=$(listed "$d" "$run")
    if [ "$rc" = 0 ]; then
      ok=$((ok + 1))
      [ -n "$got" ] || fail "round $r: $run exited 0 but is not listed"
    else
      refused=$((refused + 1))
      [ -z "$got" ] || fail "round $r: $run failed ($rc) but left $got"
    fi
  done
  rc=$(cat "$d.rc")
  [ "$rc" = 0 ] || [ "$rc" = 7 ] || fail "round $r: compact exited $rc: $(cat "$d.ec")"
  [ "$(listed "$d" Seed)" = "pal8.bmp python.ico " ] || fail "round $r: seed items changed"
  verify "$d" clean
done
echo "concurrent rounds: $rounds, adds that succeeded: $ok, adds refused: $refused"

# A catalogue whose compaction has work: records of a topic that the list no longer names.
base=$work/base
mkdir "$base"
"$tool" add "$base" Seed "$pics/pal8.bmp" "$pics/python.ico" >/dev/null
cp "$base/glyra.lst" "$work/list.before"
"$tool" add "$base" Gone "$pics/rgb24.bmp" >/dev/null
cp "$work/list.before" "$base/glyra.lst"
"$tool" add "$base" Kept "$pics/doublecmd.ico" "$pics/TestDrawLine.emf" "$pics/TestRoundRect.wmf" >/dev/null
names=$(listed "$base" Seed; listed "$base" Kept)
# Every call that changes a file or the folder, or takes the lock.
calls=${KILL_CALLS:-write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,ftruncate,fchmod,fchown,flock}
# strace counts each system call on its own, so every call is swept separately: the
# compaction is killed at its first, second, ... call of that kind until it completes.
kills=0
for call in ${calls//,/ }; do
  n=1
  while :; do
    d=$work/k-$call-$n
    cp -r "$base" "$d"
    # In a subshell, so that the shell's "Killed" notice goes to /dev/null too.
    (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=SIGKILL:when=$n "$tool" compact "$d" \
      >/dev/null 2>&1; echo $? >"$work/rc") 2>/dev/null
    rc=$(cat "$work/rc")
    # Readers see the whole catalogue and change nothing; the next writer
    # completes the compaction and removes what the killed one left.
    before=$(cd "$d" && ls -A)
    verify "$d"
    [ "$(cd "$d" && ls -A)" = "$before" ] || fail "kill at $call #$n: a reader changed the folder"
    "$tool" compact "$d" >/dev/null || fail "kill at $call #$n: the next compaction failed"
    verify "$d" clean
    [ "$(listed "$d" Seed; listed "$d" Kept)" = "$names" ] || fail "kill at $call #$n: items changed"
    rm -rf "$d"
    [ "$rc" = 0 ] && break
    [ "$rc" = 137 ] || fail "kill at $call #$n: compact exited $rc"
    kills=$((kills + 1))
    n=$((n + 1))
    [ $n -le 200 ] || { fail "compaction never completed"; break; }
  done
done
echo "compactions killed: $kills (at each call that changes a file, one at a time), each followed by check and exports"
[ $failures = 0 ] && echo "all checks passed" || echo "$failures failures"
[ $failures = 0 ]
