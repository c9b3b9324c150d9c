# The script library against independent oracles stored in tests/oracle: combine()'s sets
# equal Python's itertools.combinations (same order) and itertools.permutations (same set),
# xlib_combine.txt; numclads() equals ape's howmanytrees(n, rooted = FALSE) for 4 to 150 taxa
# within a relative 1e-12, xlib_numclads.tsv.
export LC_ALL=C
oracle=$CMD_TESTS/../oracle
{
    printf '#include "library_x.h"\nint list[16];\n'
    printf 'int put(int k) { int i; for (i = 0; i < k; i++) printf(i ? " %%d" : "%%d", list[i]); printf("\\n"); return 1; }\n'
    printf 'int main() {\n  int n;\n'
    grep -E '^(combinations|permutations)' "$oracle/xlib_combine.txt" | while read -r kind num least most; do
        printf '  printf("%s\\n");\n' "$kind $num${least:+ $least $most}"
        if [ "$kind" = combinations ]; then
            printf '  combine(list, "put", %d, %d, %d);\n' "$num" "$least" "$most"
        else
            printf '  combine(list, "put", %d, -1);\n' "$num"
        fi
    done
    printf '  for (n = 4; n <= 150; n++) printf("clads %%d %%.17g\\n", n, numclads(n));\n  return 0;\n}\n'
} >_oracle.c
"$ZEM" bground "log stdout; runc _oracle.c; zzz;" </dev/null >_oracle.log 2>/dev/null
# the blocks of the combinations as they stand, those of the permutations sorted
blocks() {
    awk '/^(combinations|permutations)/ { if (kind == "permutations") close(sorter); kind = $1; print; fflush(); next }
         /^clads/ { exit }
         !/^[0-9 ]*$/ { next }
         kind == "permutations" { sorter = "sort"; print | sorter; next }
         { print; fflush() }' "$1"
}
blocks "$oracle/xlib_combine.txt" >_want.txt
blocks _oracle.log >_got.txt
if cmp -s _want.txt _got.txt; then
    echo "combine: $(grep -c '^combinations' _want.txt) combination cases and $(grep -c '^permutations' _want.txt) permutation cases equal itertools"
else
    echo "combine differs from itertools:"
    diff _want.txt _got.txt | head -20
fi
awk 'NR == FNR { if (FNR > 1) want[$1] = $2; next }
     /^clads/ { n = $2; got = $3; seen++
                d = got - want[n]; if (d < 0) d = -d
                if (!(n in want) || d > 1e-12 * want[n]) { print "numclads(" n ") = " got ", ape: " want[n]; bad++ } }
     END { if (!bad && seen == 147) print "numclads: 4 to 150 taxa equal ape within 1e-12"; else if (!bad) print "numclads: " seen " values" }' \
    "$oracle/xlib_numclads.tsv" _oracle.log
