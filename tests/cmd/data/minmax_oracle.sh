# The minimum and maximum steps of every character of three real matrices equal the values
# found by an independent program: two morphological matrices with polymorphisms and
# missing entries and a slice of the rbcL matrix with IUPAC codes (tests/data/minmax_*.dat;
# the expected values in tests/oracle/, made by tests/oracle/make_minmax_oracle.R).
export LC_ALL=C
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
for name in minmax_asher2005 minmax_loconte1991 minmax_zilla_slice; do
    cp "$src/tests/data/$name.dat" .
    "$ZEM" bground "log stdout; proc $name.dat; minmax *; zzz;" </dev/null >zem.txt 2>/dev/null
    # The pairs "min-max" of the table, in character order.
    awk '/^Minimum\/Maximum numbers of steps/ { on = 1; next }
         on { for (i = 1; i <= NF; ++i)
                  if ($i ~ /^[0-9]+-[0-9]+$/) {
                      split($i, p, "-")
                      print n++ "\t" p[1] "\t" p[2]
                  } }' \
        zem.txt >got.tsv
    tail -n +2 "$src/tests/oracle/$name.tsv" >want.tsv
    if cmp -s got.tsv want.tsv; then
        echo "$name: all $(wc -l <want.tsv) characters agree"
    else
        echo "$name differs (character, minimum, maximum; < expected, > ZEM):"
        diff want.tsv got.tsv | head -20
    fi
done
