# Every refusal of "smatrix &": each line runs after the fixture is read again (unseen; its
# settings changed first by the commands before "smatrix"), in one session (../_session.sh)
# where its error ends it ("error"). Then, each in a background run of its own, refusals that need fixtures of their own: names in
# a circle, and renaming texts too long for the nested instruction runner and for their buffer.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r cmd; do
    setup_case "=== $cmd" "proc _complex_refuse.dat;" "$cmd"
done <<'LIST'
cnames + 0 sup_x_sub_ab absent present; smatrix &;
cnames + 0 sup_x_sup_ab absent present; smatrix &;
cnames + 1 sub_x_sub_ab no yes; smatrix &;
cnames + 1 sub_x_a no; smatrix &;
ccode ( 0; costs 0 = 0>1 1001; smatrix &;
ccode ( 0; costs 0 = 0>1 1 1>0 2; smatrix &;
cnames + 6 sup_t absent present r; smatrix &;
cnames + 7 sup_x_a absent present; smatrix &;
cnames + 4 sub_x_d no yes; cnames + 5 sub_x_e no yes; cnames + 7 sub_x_f no yes; smatrix &;
cnames + 1 sub_x_a no yes/maybe; smatrix &;
cnames + 1 sub_x/a no yes; smatrix &;
cnames + 7 sub_x_z no yes; smatrix &;
cnames + 4 sub_x_d no yes; cnames + 5 sub_x_e no yes; smatrix &;
LIST
run_setup_session "macro=; report-;"
echo "=== no character names"
"$ZEM" bground "log stdout; xread 2 4 A 00 B 01 C 11 D 10; smatrix &; zzz;" </dev/null 2>/dev/null \
    | tail -n +2
echo "status ${PIPESTATUS[0]}"
echo "=== names that make two complexes subordinate to each other"
"$ZEM" bground "log stdout; xread 4 5 A 1100 B 1111 C 1110 D 1101 E 1100;
    cnames {0 sub_ab_sup_cd absent present; {1 sub_cd_sup_ab absent present;
    {2 sub_ab_x no yes; {3 sub_cd_y no yes;; smatrix &; zzz;" </dev/null 2>/dev/null | tail -n +2
echo "status ${PIPESTATUS[0]}"
# A subordinate of 5 and one of 6 states give 31 combined states, whose names join a name of
# each: with names of n letters the renaming text holds about 61 (n + 1) characters.
long_names() {
    awk -v n="$1" 'BEGIN {
        for (i = 0; i < 11; ++i) { s = sprintf("s%02d_", i); while (length(s) < n) s = s "x"; w[i] = s }
        print "nstates 32; xread 3 6 A 100 B 111 C 122 D 133 E 144 F 105;"
        print "cnames {0 sup_big absent present;"
        printf "{1 sub_big_a"; for (i = 0; i < 5; ++i) printf " %s", w[i]; print ";"
        printf "{2 sub_big_b"; for (i = 5; i < 11; ++i) printf " %s", w[i]; print ";;"
    }' >_long.run
}
for n in 70 170; do
    echo "=== state names of $n letters"
    long_names $n
    "$ZEM" bground "log stdout; proc _long.run; smatrix &; zzz;" </dev/null 2>/dev/null \
        | grep -v '^Reading from\|^Matrix\|^Matrices\|^Matrix space\|^Again'
    echo "status ${PIPESTATUS[0]}"
done
