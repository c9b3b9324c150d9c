# Continuous characters and landmark configurations of two versions of a small matrix
# (_dc_qa.dat, _dc_qb.dat): one column per case. "same" is identical; "units" is measured
# ten times larger in the second version (rescaled, counted as a scale change, no question);
# "one_differs" has one differing taxon of six (five equal: the 5:1 rule gives the rescaled
# question); "two_differ" has two of six (too many: "No meaningful combination"); in "no_gap"
# the two taxa farthest apart in the first version coincide in the second (no rescaling, a
# note); in "out_of_range" a rescaled value of the second version is beyond what the first
# version's column holds (kept as in the first, a note); "missing_first" lacks a value in the
# first version (it stays missing: the values agree elsewhere); in "no_value" one of the two
# taxa farthest apart has no value in the second version (no rescaling, a note). Landmarks: equal, within
# 0.0005, rotated (solved by realigning), stretched (not solved: the question), and missing
# from the first version (taken from the second). Answers: the presets, then "q n l n" (the
# second version's values), then "q b" (both: the widest range). The statistics read back
# through dcomp[...].
export LC_ALL=C
# All in one session: the arena is made large enough once for every comparison of it.
text="log stdout; macro=; var: s l m; mxram 425;"
for codes in "" "(q n l n)" "(q b)"; do
    text="$text quote ===== dcomp $codes; dcomp $codes out.dat _dc_qa.dat _dc_qb.dat;
        set s dcomp[scale] ; set l dcomp[landmarks] ; set m dcomp[landmiss] ;
        quote scale 's' landmarks 'l' landmiss 'm'; xread *;"
done
"$ZEM" bground "$text zzz;" </dev/null 2>&1 | tr -d '\r' |
    sed -n 's/ *$//; /^=====/p; /^Differences in matrix cells/,/^scale /p; /^&\[cont\]/,/^&\[num\]/p'
