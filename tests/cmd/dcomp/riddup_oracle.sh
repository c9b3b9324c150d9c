# "riddup" on a real protein alignment with 19 rows identical to an earlier one, in 13 groups
# (tests/oracle/caenophidia_dupes.tsv, made by tests/oracle/make_dupes.py): exactly those taxa
# become inactive; after a quick search "riddup -" puts all 19 back into the tree and every
# taxon is active again.
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
fasta=$src/tests/data/corpus/fasta/caenophidia_mos.chars.fasta
"$ZEM" bground "log stdout; nstates prot; proc & $fasta; riddup; taxcode; rseed 1; hold 1;
    mult=rep 1 hold 1; riddup -; taxcode; zzz;" \
    </dev/null 2>/dev/null >run.txt
grep "duplicate taxa\|activated" run.txt
# The taxa left out of each "taxcode" list (taxa 0 to 113).
awk '/^taxcode/ { ++n; next }
     n && /^\+/ { for (i = 1; i <= NF; ++i) on[n, substr($i, 2)] = 1 }
     END { for (k = 1; k <= n; ++k) { s = ""; for (t = 0; t < 114; ++t) if (!on[k, t]) s = s " " t; print "inactive" k ":" s } }' run.txt >got.txt
cat got.txt
want=$(tail -n +2 "$src/tests/oracle/caenophidia_dupes.tsv" | cut -f1 | tr '\n' ' ' | sed 's/ $//')
[ "$(sed -n 1p got.txt)" = "inactive1: $want" ] && echo "the inactive taxa are the duplicates" || echo "expected: $want"
