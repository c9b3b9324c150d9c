# The statistics of the last comparison read back as dcomp[KEY] (every key, with and without
# its signs, in one session): all 0 before any comparison; then two versions of a small matrix
# whose settings differ (weights, additivity, the order of the states of an additive
# character: "{3" names its first two states the other way round in the second version).
# The script function gives the same values. Then the refusals, in one session.
export LC_ALL=C
sed 's/^proc\/;$/ccode + 2 3 \/3 0;\nproc\/;/' _dc_new.dat >stats_a.dat
sed 's/^{3 ovule_number one two few many;$/{3 ovule_number two one few many;/; s/^proc\/;$/ccode + 3;\nproc\/;/' \
    _dc_old.dat >stats_b.dat
keys="taxa taxa+ taxa- taxa= chars chars+ chars- chars= missing missing+ missing- missing=
 states weights weights+ add sank data seq ancst scale landmarks landmiss crit scoradd scordel TAXA Taxa="
show=""
for k in $keys; do show="$show set x dcomp[$k] ; quote $k 'x';"; done
"$ZEM" bground "log stdout; macro=; var: x; $show
    dcomp out.dat stats_a.dat stats_b.dat; $show
    runc _dc_stats.c; zzz;" </dev/null 2>&1 | tr -d '\r' | sed 's/ *$//; s/^ \{100,\}//'
echo "=== refusals"
. "$CMD_TESTS/cscript/_cases.sh"
while IFS= read -r case; do
    case_line "=== $case" "$case quote not reached;"
done <<'CASES'
set x dcomp[ancstate] ;
set x dcomp[+taxa] ;
set x dcomp taxa] ;
set x dcomp[taxa ;
set x dcomp[taxa+ + ] ;
set x dcomp[] ;
runc _dc_stats_bad.c;
CASES
printf '#include "library_x.h"\ndouble x = dcomp("taxa*");\n' >_dc_stats_bad.c
run_session "macro=; var: x;"
