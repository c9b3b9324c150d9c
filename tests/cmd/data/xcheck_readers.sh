# A slice of the cross-check of every reader against cut and mutated files
# (tests/xcheck/readers.cpp, built as xcheck_readers; tests/xcheck/long_run.sh runs it long):
# every cut point of one file of each kind, and mutated files of every kind.
export LC_ALL=C
check="${ZEM%/*}/tests/fuzz/xcheck_readers"
[ -x "$check" ] || { echo "xcheck_readers is not built"; exit 77; }
"$check" --sweep
"$check" --mutations 450 --seed 1
