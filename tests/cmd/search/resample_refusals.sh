# What "resample", its "sibyl" option and "qnelsen" refuse in a background run (which ends at
# the first error, status 255), each alone after the mites data: a command that changes the data
# inside the replicate text (then allowed with "allow", the weights back afterwards), the
# option errors in the order the commands check them, a reference tree holding an inactive taxon,
# and the notes of options they adjust (softened bootstrap, symmetric resampling that lowers
# weights instead of deleting).
source ./_mites_cases.sh
run_mites_cases <<'CASES'
ccode /3 0; resample jak replications 3 [mult1=ho1; ccode /5 0;];
ccode /3 0; resample jak allow replications 3 [mult1=ho1; ccode /5 0;]; ccode;
resample sym sibyl;
resample sibyl;
resample replications 0;
resample sym probability 51;
resample jak probability 100;
resample boot probability 40 replications 2 :;
resample frequency cut 30 replications 2 nogc;
resample cut;
resample * boot;
resample boot nozerowt;
resample softboot 101;
resample savetrees replications 200;
resample slope replications 3;
resample / 0 1 2 3 4 5 6 7 8;
resample foo;
resample %;
mult; resample sibyl probability 0;
mult; resample sibyl foo;
mult; resample sibyl errcount 99;
mult; taxcode - 1; resample fromtree 0 replications 2 [mult1=ho1;];
resample boot softboot 5 replications 2 [mult1=ho1;];
resample sym nozerowt replications 2 [mult1=ho1;];
qnelsen majorcut 40;
qnelsen select;
qnelsen foo replications 2 [mult1=ho1 tb;];
CASES
