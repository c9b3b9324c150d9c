# Every refusal of "recons": each case reads the matrix and trees and runs the commands given,
# the last of which is refused ("error"), in sessions (_refusal_cases.sh). The options are read
# before the trees are required.
. ./_refusal_cases.sh
run_cases "proc _recons.dat;" <<'CASES'
recons (0) ;
recons (3x4) ;
recons (3:4 ;
recons (3:0) ;
recons [ * | (3) 2 ;
recons 0 - 0 / 1 ;
recons / - 0 1 2 3 4 ;
recons / 5 ;
keep 0 ; recons (0) ;
keep 0 ; recons ;
CASES
# A continuous character alone: dropped with the warning, nothing left.
run_cases "proc _map_cont.dat; tread (Alpha (Gamma (Beta (Delta Eps))));" <<'CASES'
recons / 0 ;
CASES
