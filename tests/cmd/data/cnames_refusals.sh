# Every refusal of "cnames", in one session (../_session.sh): each case reads its data again
# (the mixed matrix of three unnamed blocks unless it names another fixture), and its error
# ends it ("error"); the first cases run before any data are read. A few cases that succeed
# show the limits: block names from the data file found by "@", the brace warning given once,
# and a renaming text of 998 characters.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
run_case() {
    if [ "$1" = none ]; then
        case_line "=== $2" "$2"
    else
        setup_case "=== $2" "proc $1;" "$2"
    fi
}
run_case none 'cnames ;'
run_case none 'cnames {0 a;'
run_case none 'report=; cnames = ; cnames / ; cnames - ;'
run_case _protein.dat 'cnames [1 x;'
run_case _groups.dat 'cnames {0 c s0 s1 s2 s3 s4 s5 s6 s7 s8;'
run_case _groups.dat 'cnames @mol {0 dna; @rare {1 last; @MOL {+ second; ; cnames;'
while IFS= read -r statement; do
    run_case _cnames.dat "$statement"
done <<'CASES'
cnames { a;
cnames {6 a;
cnames @3 {2 a;
cnames {0 ;
cnames @2 {1 ;
cnames {0 size small large;
cnames {1 c s0 s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 s16 s17 s18 s19 s20 s21 s22 s23 s24 s25 s26 s27 s28 s29 s30 s31 s32;
cnames [1 my block;
cnames [0 x;
cnames [4 x;
cnames [ x;
cnames [1 ;
cnames @4 {0 a;
cnames @+ @+ @+ @+ {0 a;
cnames @x {0 a;
cnames [1 front; @zz {0 a;
cnames [1 front; @fr {0 a; @A {+ b; ; cnames;
cnames {0 a; cnames 7;
cnames {0 a; cnames zz;
cnames * ;
cnames +1 a;
cnames {0 a; cnames + ;
cnames {0 a; cnames +9 a;
cnames {0 a; cnames +1   ;
cnames {1 leg short long; {2 wing; cnames +2 w s0 s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 s16 s17 s18 s19 s20 s21 s22 s23 s24 s25 s26 s27 s28 s29 s30 s31 s32;
CASES
long=$(printf 'x%.0s' $(seq 1 999))
run_case _cnames.dat "cnames {1 leg short long; cnames +2 $long;"
run_case _cnames.dat "cnames {1 leg short long; cnames +2 ${long:1};"
run_setup_session "macro=;"
# The brace warning, with the blank lines around it, in a run of its own
statement="cnames {1 leg {short long; cnames {2 wing {x; cnames;"
printf '%s\n' "$statement" >case.run
echo "=== $statement"
"$ZEM" bground "log stdout; proc _cnames.dat; proc case.run; zzz;" </dev/null |
    sed -n '/^Reading from case.run/,$p' | tail -n +2
echo "status ${PIPESTATUS[0]}"
