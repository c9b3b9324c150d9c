# What "rebuild" refuses: no trees; a character other than "=", ":" or ";"; the ranges of its
# options; an unknown word (and "c", which is no abbreviation of the whole-word options
# "clip" and "cycles"); constraints in force.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
rebuild;
rseed 1; mult=wagner replications 1; rebuild cycles 3;
rebuild: pclip 60;
rebuild: sample 1;
rebuild: clip 0;
rebuild: size 51;
rebuild: cycles 0;
rebuild: reset 0;
rebuild: hybrid;
rebuild: c 3;
rebuild: nosample;
force +[1 2]; constrain=; rseed 1; mult=wagner replications 1; rebuild=cycles 3 nohybrid;
CASES
