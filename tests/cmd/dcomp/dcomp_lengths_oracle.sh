# The least and most steps of every character on each file's trees (the tables of characters
# favoring one file's trees), against phangorn (tests/oracle/make_dcomp_lengths.R: "fitch",
# and "sankoff" with |i - j| costs for the additive character), for the files in both orders.
export LC_ALL=C
o="$CMD_TESTS/../oracle"
for pair in "_dct_new.dat _dct_old.dat" "_dct_old.dat _dct_new.dat"; do
    set -- $pair
    echo "=== ${1%.dat} ${2%.dat}"
    "$ZEM" bground "log stdout; dcomp out.dat $1 $2; zzz;" </dev/null 2>/dev/null |
        awk '/^(\n)?Characters favoring/ { on = 1 } /^Groups on trees/ { on = 0 } on' |
        sed -e '$!b' -e '/^ *$/d' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
done >got.txt
if diff "$o/dcomp_lengths_fit.txt" got.txt; then
    echo "lengths on both files' trees as computed by phangorn: $(grep '^ ' got.txt | grep -vc 'Step Diff') rows"
fi
