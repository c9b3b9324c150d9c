# Every refusal of "hold" and "tvault": each case reads the five trees of _vault_trees.run and
# runs the commands given, of which the last is refused; a background run shows the message
# and the place, and ends with status 255. Trees already placed before a refusal stay placed.
# The last two cases have no data.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _vault_trees.run; $case zzz;" </dev/null |
        sed '1,/^5 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
hold +x;
hold -9;
hold -/3;
hold 0/3;
hold /0;
hold /x;
hold /+;
hold 2/-9;
tvault >;
tvault !v > 0;
hold 10/2; tvault >/; tvault >/; tvault >/;
hold 10/2; tvault > 1.4;
hold 4/3; tvault >/; tvault >/; tvault </;
hold 10/1; tvault </;
hold 2/2; tvault >; tvault <;
hold 5/2; tread +(Alpha Beta);
CASES
for case in "hold 10;" "tvault;"; do
    echo "=== $case"
    "$ZEM" bground "log stdout; $case zzz;" </dev/null
    echo "status $?"
done
