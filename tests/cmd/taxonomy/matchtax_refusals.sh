# Every refusal of "matchtax", exhaustive and heuristic ("!"): each case reads _match.tnt (nine
# taxa, four trees with X, Y and Z in some trees only) and runs the command given, which is
# refused (but for the clause that names only a taxon in neither tree, which leaves X without
# partners); a background run shows the message and the place, and ends with status 255.
export LC_ALL=C
while IFS= read -r case; do
    echo "=== $case"
    "$ZEM" bground "log stdout; proc _match.tnt; $case zzz;" </dev/null |
        sed '1,/^4 trees read/d'
    echo "status ${PIPESTATUS[0]}"
done <<'CASES'
matchtax :-1 0 1;
matchtax : 0 1;
matchtax 0 0;
matchtax 0 9;
matchtax 0;
tread (Alpha Beta Gamma Delta Eps Phi X Y Z) * (Alpha Beta Gamma Delta Eps Phi X Y Z); matchtax 4 5;
matchtax 0 1 /Alpha = Y;
matchtax 0 1 /X = Alpha;
matchtax 0 1 /X = Z;
matchtax 0 1 /X Y;
matchtax 0 1 /X =;
agroup =0 (pair) X Alpha; matchtax 0 1 /{pair} = Y;
matchtax ! 0 0;
tread (Alpha (Beta (Gamma (Delta (Eps Phi))))); matchtax ! & 0 4;
tread ((Alpha Beta) (Gamma (X (Delta (Eps Phi))))); matchtax ! & 4 1;
matchtax ! [3 0 1;
matchtax ! 0 1 x 2 0 1;
matchtax ! :-2 0 1;
CASES
