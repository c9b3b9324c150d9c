# Landmark characters in the search drivers. Plan, on the 12 ape skulls (one configuration of 8
# landmarks) and on the same skulls with 4 discrete characters:
#  - "mult" with "subopt" above 0 keeps the suboptimal trees its swaps find, each scoring
#    afresh within the range it allows;
#  - "rebuild", "xmult" and hybridization with swapping ("tfuse=hybridize ... swap") start
#    every TBR swap at the first stage of the error margin: run once with stages and once with
#    the last stage's margin alone, from the same trees and seeds, their rearrangement counts
#    differ (a swap that did not restart the stages would run wholly under that margin);
#  - Wagner trees are built as under equal weights when implied weighting is on: the same trees
#    from the same seed;
#  - "resample" with landmark and other characters warns and samples whole configurations from
#    then on; with a single configuration sampled whole, it warns too.
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
zem() { "$ZEM" bground "log stdout; $1 zzz;" </dev/null | drop_thread_note; }
apes=$CMD_TESTS/../data/lm_apes12.dat

echo "=== mult with subopt 0.01"
trees="loop 0 ntrees set x score[#1]; quote tree #1 'x'; stop; quote trees-end;"
zem "proc $apes; macro=; macfloat 5; var: x; lmark threads 0; subopt 0.01;
rseed 1; mult=rep 1 ho 5; $trees" >session.out
grep -a -E "^(Best score|OOpps|Internal)" session.out
# The trees kept: how many, and whether they score afresh from the best reported to 0.01 above.
awk '/^Best score \(TBR\):/ { match($0, /: [0-9.]+/); lo = substr($0, RSTART + 2) + 0; low = 1e9 }
     /^tree [0-9]+ / { ++n; s = $3 + 0; if (s < low) low = s; if (s > lo + 0.01 + 1e-5) bad = 1 }
     /^trees-end/ { if (n < 2 || low - lo > 1e-5 || lo - low > 1e-5) bad = 1
                    print "check: " n " trees, " (bad ? "SCORES DIFFER" : "in range") }' session.out

echo "=== error-margin stages restarted by rebuild, xmult and hybridization"
# Hybridization runs in a session of its own: the Wagner trees it starts from are built before
# any swap.
drivers="rseed 1; mult=rep 3 ho 1; keep 1; rseed 2; rebuild=cycles 3 nohyb;
keep 1; rseed 2; xmult=rep 1 hits 1 nofuse nohyb norss nocss noxss;"
hybrid="rseed 1; mult=rep 4 wagner keepall; rseed 3; tfuse=hybridize 6*1 swap;"
counts() {  # counts MARGIN: the rearrangements of rebuild, xmult and hybridization
    local data="proc $apes; lmark threads 0; lmark errmargin $1;"
    zem "$data $drivers" | grep -a -E "^Total rearr" | tail -n +2
    zem "$data $hybrid" | grep -a -E "^Total rearr"
}
counts 5-15/15-66 >staged.txt
counts 15 >single.txt
paste -d '|' staged.txt single.txt | awk -F '|' '
    BEGIN { split("rebuild xmult hybridization", what, " ") }
    { gsub(/Total rearrangements examined: |\. *$/, "", $1)
      gsub(/Total rearrangements examined: |\. *$/, "", $2)
      print what[NR] ": " $1 " rearrangements with stages, " $2 " without: " \
            ($1 != $2 ? "stages restarted" : "STAGES NOT RESTARTED") }'

echo "=== Wagner trees under implied weighting"
wagner="proc _lmsearch_mixed.dat; lmark threads 0; rseed 3; mult=rep 4 wagner keepall; tplot *;"
zem "$wagner" | grep -a "^(" >equal.txt
zem "vodu=; $wagner" | grep -a "^(" >implied.txt
echo "$(grep -c "^(" equal.txt) trees under equal weights, $(grep -c "^(" implied.txt) under implied weights:"
cmp -s equal.txt implied.txt && echo "  the same trees" || echo "  TREES DIFFER"

echo "=== resampling landmarks with other characters, and a single configuration"
zem "proc _lmsearch_mixed.dat; lmark threads 0; rseed 1; lmark options;
resample jak rep 2 [mult1=ho1;]; lmark options; resample jak rep 2 [mult1=ho1;];" |
    grep -a -E "^(WARNING|Sampling|\(with|can't|You will|   For resampling)"
zem "proc $apes; lmark threads 0; rseed 1; resample jak rep 2 [mult1=ho1;];
lmark confsample; resample jak rep 2 [mult1=ho1;];" |
    grep -a -E "^(WARNING|You will|Considering)"
rm -f session.out staged.txt single.txt equal.txt implied.txt
