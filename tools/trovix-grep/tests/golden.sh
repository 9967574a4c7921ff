#!/bin/sh
# Runs trovix-grep over files of the Free Pascal sources and compares its
# output (stdout and stderr, then the exit status) with the stored results,
# which were checked line by line against the matching rules.
# Usage: golden.sh TROVIX_GREP TESTS_DIR [--update]   (TESTS_DIR holds data/fpc)
set -u
tool=$1
cd "$2" || exit 2
here=$(dirname "$0")
case $here in /*) ;; *) here=$OLDPWD/$here ;; esac
expected=$here/expected
update=${3:-}
failed=0

check() {
    name=$1
    shift
    actual=$("$tool" "$@" 2>&1; echo "exit $?")
    # The time taken is the one value that differs from run to run.
    actual=$(printf '%s\n' "$actual" | sed -E 's/, [0-9]+\.[0-9]{2} seconds\)/, T seconds)/')
    if [ "$update" = --update ]; then
        printf '%s\n' "$actual" > "$expected/$name.txt"
    elif ! printf '%s\n' "$actual" | diff -u "$expected/$name.txt" - ; then
        echo "FAILED: $name"
        failed=1
    fi
}

check plain-case-insensitive -n -d pp GLfloat data/fpc
check expression-cr-at-line-end -x -n -d pp 'k;$' data/fpc
check whole-words -w -c -n -d pp Ball data/fpc
check line-cut-after-255 -n cleanedname data/fpc/fpmake.pp
check filenames-only-subdirs -l -r program 'data/*.pp'
check lazy-wildcard-at-line-start -x -c -n -d pp '^{*?IF' data/fpc
check auto-update -a -c -d pp 'program ' data/fpc
check nothing-found -d pp zzzz data/fpc
check no-files-found zzzz data/fpc/
check invalid-expression -x 'a[b' 'data/fpc/*.pp'
exit $failed
