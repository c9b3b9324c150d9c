# Every refusal of "change". Each case reads a matrix with its trees and runs the commands
# given, the last of which is refused ("error"), in sessions (_refusal_cases.sh); the case
# without trees runs alone and ends with status 255.
. ./_refusal_cases.sh
run_cases "proc _change.dat;" <<'CASES'
change 0;
change 0 / 1;
change [ / 0 1 2 ;
change / / ;
change / / 0 ;
change ] / / 0;
change / / ? ?;
change [ / / [ ? ] ?;
change / / [0 1] 1;
change ] / / 1 [ 1 2 ];
change / / wing 1;
change / / 0 [ absent xyz ];
change - 0 1 2 / / 0 1;
change / - 0 1 2 3 / 0 1;
change 5 / / 0 1;
CASES
run_cases "proc _blength.dat;" <<'CASES'
change / / [ abc ] 1;
CASES
run_cases "proc _scores_cont.dat; proc _scores_trees.run;" <<'CASES'
change / 0 / 0 1;
CASES
run_cases "proc _cond_mixed.dat;" <<'CASES'
change [ / 0 / 0 1;
CASES
# Characters of a complex (here a set of ambiguous homology): "change" refuses while links are
# in effect, and the expressions refuse a member of a complex, which is counted only with it.
run_cases "xwipe; xlinks=3+; proc _cond_ambaln.dat; var: x;" <<'CASES'
change [ / / 0 1;
set x mintrans / 0 / 0 1;
set x maxtrans 1 / 2 / 0 1;
CASES
echo "=== no trees"
"$ZEM" bground "log stdout; proc _scores.dat; change / / 0 1; zzz;" </dev/null | sed '1,/^Matrix/d'
echo "status ${PIPESTATUS[0]}"
