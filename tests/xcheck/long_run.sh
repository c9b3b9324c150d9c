#!/usr/bin/env bash
# The long runs of the random checks of the readers: every cut point of one file of each kind
# and MUTATIONS mutated files (xcheck_readers, three seeds side by side), then CASES random
# run files across block edges (macro_block_edges.py, three at a time).
#   tests/xcheck/long_run.sh BUILD_DIR [MUTATIONS] [CASES]
set -u
build=${1:?give the build folder}
mutations=${2:-120000}
cases=${3:-300}
here=$(cd "$(dirname "$0")" && pwd)
check="$build/tests/fuzz/xcheck_readers"
status=0
"$check" --sweep >sweep.log || status=1
tail -1 sweep.log
per=$(( (mutations + 2) / 3 ))
for s in 1 2 3; do "$check" --mutations "$per" --seed $((1000 + s)) >mutations.$s.log & done
for s in 1 2 3; do wait -n || status=1; done
tail -qn1 mutations.1.log mutations.2.log mutations.3.log
python3 "$here/macro_block_edges.py" "$build/zem" --cases "$cases" --seed 1000 --jobs 3 || status=1
exit $status
