# The settings of matched characters compared (_dc_set_a.dat, _dc_set_b.dat): additivity
# (additive in the first version, nonadditive in the second), weight (3 against 1), an
# additive character whose second version has one more state below the others (a shift: no
# question, the extra state goes in front), and an additive character whose states 1 and 2
# change places (a different spacing: the question). A character name longer than 45
# characters is cut in the report only. First with the preset answers (the first version's
# settings stay), then with "o n a n" (the second version's settings and state order). The
# combined file shows the settings and state names kept and the recoded cells.
export LC_ALL=C
# Both in one session: the arena is made large enough once for the two comparisons.
text="log stdout; mxram 425;"
for codes in "" "(o n a n)"; do
    text="$text quote ===== dcomp $codes; dcomp $codes out.dat _dc_set_a.dat _dc_set_b.dat; xread *; ccode; cnames;"
done
"$ZEM" bground "$text zzz;" </dev/null 2>&1 | tr -d '\r' |
    sed -n 's/ *$//; /^=====/p; /^Character-state settings/,/^Final combined/p; /^&\[num\]/,/^t4 /p;
        /^   [-+]\[/p; /^Char\. [0-9] = /p; /^     [0-9] = /p'
