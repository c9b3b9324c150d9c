# Every refusal of "blength" and of the suboptimality taken from a tree's groups ("subopt:").
# Each case reads the twelve-taxon matrix and its three trees (a dichotomous one, a bush and a
# partly resolved one) and runs the commands given, the last of which is refused ("error"), in
# sessions (_refusal_cases.sh); the case without trees runs alone and ends with status 255.
. ./_refusal_cases.sh
run_cases "proc _blength.dat;" <<'CASES'
blength 3;
blength <;
blength * >;
blength ] / 1;
ccode + 1; vodu =; blength / 2;
ccode + 1; vodu =; subopt: 2;
subopt:;
subopt: 3;
subopt: 0/1;
subopt: 0/;
subopt: 0/-0.5;
subopt: 1;
bsupport: 1;
CASES
run_cases "proc _scores_cont.dat; proc _scores_trees.run;" <<'CASES'
blength > 1 / 1;
blength < 0 / 5;
CASES
echo "=== no trees"
"$ZEM" bground "log stdout; proc _scores.dat; blength; zzz;" </dev/null | sed '1,/^Matrix/d'
echo "status ${PIPESTATUS[0]}"
