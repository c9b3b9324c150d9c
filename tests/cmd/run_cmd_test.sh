#!/usr/bin/env bash
# Runs one command-level test and compares what ZEM printed with the expected text.
#   NAME.run  is run as: zem bground 'log stdout; proc NAME.run; zzz;' </dev/null
#   NAME.sh   is a script that starts ZEM its own way ($ZEM holds the program, $CMD_TESTS
#             this folder, for the helpers it shares); exit status 77 marks it skipped
# The standard output must equal NAME.out byte for byte; the exit status must be the
# number in NAME.status (0 when that file is absent). The test's folder is copied to a
# scratch folder first, so that files the commands write never land in the sources.
set -u
# CTest gives absolute paths. Folder and file names come from the shell's own expansions: a
# process started costs more than the smaller tests themselves, and every test pays these.
absolute() { case $1 in /*) printf -v "$2" %s "$1" ;; *) printf -v "$2" %s "$PWD/$1" ;; esac; }
absolute "$0" self
absolute "$2" file
cmd_tests=${self%/*}
zem=$1
srcdir=${file%/*}
base=${file##*/}
name=${base%.*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$srcdir"/. "$work"/
cd "$work"
case "$base" in
  *.run) "$zem" bground "log stdout; proc $base; zzz;" </dev/null >"$work/.stdout" 2>"$work/.stderr" ;;
  *.sh)  ZEM="$zem" CMD_TESTS="$cmd_tests" bash "$base" </dev/null >"$work/.stdout" 2>"$work/.stderr" ;;
esac
status=$?
# When ZEM_TEST_TIMES names a file, the test appends "build name user system" (the CPU seconds
# of everything it ran): scripts/ci-time lists the costliest tests from it.
if [ -n "${ZEM_TEST_TIMES:-}" ]; then
  times >"$work/.times"
  # The second line holds the children's times as "XmY.YYYs XmY.YYYs".
  awk -v n="$(basename "$srcdir").$name" -v b="$(basename "$(dirname "$zem")")" '
      NR == 2 { gsub(/[ms]/, " "); split($0, t, " ")
                printf "%s %s %.2f %.2f\n", b, n, t[1] * 60 + t[2], t[3] * 60 + t[4] }' "$work/.times" >>"$ZEM_TEST_TIMES"
fi
# A script that cannot run here (a tool it needs is missing) exits 77 after saying why.
if [ "$base" != "${base%.sh}" ] && [ "$status" = 77 ]; then
  cat "$work/.stdout"
  exit 77
fi
want_status=0
[ -f "$name.status" ] && want_status=$(tr -d ' \n' <"$name.status")
fail=0
if ! cmp -s "$work/.stdout" "$name.out"; then
  echo "output differs from $name.out (- expected, + got):"
  diff -u "$name.out" "$work/.stdout" | cat -A | head -60
  fail=1
fi
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi
if [ $fail -ne 0 ]; then
  echo "--- standard error (first lines):"
  head -c 2000 "$work/.stderr" | cat -A
fi
exit $fail
