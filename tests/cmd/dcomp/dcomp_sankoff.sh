# Step-matrix characters in "dcomp" (_merge/c.dat: character 0 with its own costs) become
# nonadditive: warned about once a run, even though the files are read silently, and only
# when such a character is active; the combined data set holds the character as nonadditive,
# without costs, and no difference of settings is counted against a file where it is
# nonadditive from the start. Inactive, it is left out of the matching and of the combined
# data set.
export LC_ALL=C
sed 's/^ccode (0;$/ccode - 0;/' _merge/c.dat >plain.dat
sed 's/^ccode (0;$/ccode (] 0;/' _merge/c.dat >off.dat
for pair in "_merge/c.dat _merge/c.dat" "_merge/c.dat plain.dat" "off.dat plain.dat"; do
    echo "=== $pair"
    rm -f o.dat
    "$ZEM" bground "log stdout; dcomp o.dat $pair; ccode; costs *; zzz;" </dev/null 2>&1 |
        sed -n 's/ *$//; /^Sankoff characters/p; /^No differences/p; /^Unmatched char/,/^Saved/p; /^Ccode/,$p'
done
