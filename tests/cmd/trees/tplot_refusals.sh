# Refusals of the tree listings: without trees each command stops at once; the margins of
# "tplot =" refuse a fifth value, a symbol without its value and any other character. A
# background run shows the message and the place, and ends with status 255.
export LC_ALL=C
for case in "tplot;" "tplot *;" "incltax ];" "tnodes *;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _ten_taxa.dat; $case zzz;" </dev/null |
        sed '1,/^Matrix/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
tplot =1 2 3 4 5;
tplot =>1 2 3;
tplot =1 < ;
tplot =1 x;
CASES
