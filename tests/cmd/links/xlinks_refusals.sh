# Every refusal of "xlinks" and of the readers of definitions, user costs and serial homologs,
# in one session (../_session.sh): each line reads the fixture again with links for three
# superordinates (or, for the lines that start with "!", runs before anything is read, the
# third reading the fixture without links), and its error ends it ("error"). Those run in a
# session of their own, as "xlinks=3" after data defines links rather than enabling them; in
# the next, links stay enabled from the first reading on. A line with "%" (an argument
# reference with macros on) runs alone, as before, between two sessions.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
links="xlinks=3;"  # (with data read, "xlinks=3" would define links: the first reading enables them)
while IFS= read -r cmd; do
    case "$cmd" in
    '!proc _links.dat; '*)
        setup_case "=== $cmd" "proc _links.dat;" "${cmd#!proc _links.dat; }"
        run_setup_session "macro=;"
        new_session ;;
    !*) case_line "=== $cmd" "${cmd#!}" ;;
    *%*)  # a "%" would be read as an argument with macros on: a run of its own
        run_setup_session "macro=;"
        echo "=== $cmd"
        "$ZEM" bground "log stdout; xlinks=3; proc _links.dat; $cmd zzz;" </dev/null 2>/dev/null |
            grep -v '^Reading from\|^Matrix\|^.links fixture\|^A character can have'
        echo "status ${PIPESTATUS[0]}"
        new_session
        links="xlinks=3;" ;;
    *) setup_case "=== $cmd" "$links proc _links.dat;" "$cmd"; links= ;;
    esac
done <<'LIST'
!xlinks=33;
!xlinks 0:0 < 1 - >;
!proc _links.dat; xlinks 0:0 < 1 - >;
xlinks ==;
xlinks =*;
xlinks 0 0 < 1 - >;
xlinks 0 < 1 - >;
xlinks 0:0;
xlinks 0:0 < 1 - > 3:1;
xlinks 0:0 < 1 - > & 2:0 < 3 - >;
xlinks 0:0 < 0 - >;
xlinks 0:0 < 1 2 >;
xlinks 0:0 < 1 ~- >;
xlinks 0:0 < 1 ~? >;
xlinks 0:0 < 1 0 - >;
xlinks 0:0 < 1 ! 0 >;
xlinks 0:0 < 1 0 1 : >;
xlinks 0:0 < 1 0 : 1 < >;
xlinks 0:1 < 4 0 & 4 1 < 5 - > >;
xlinks 0! < 1 - >;
xlinks = < 1 - >;
cnames {5 horn no none; ; xlinks 4:0 < 5 n >;
xlinks wing : 0 < 3 - >;
xlinks nose : 0 < 3 - >;
xlinks 0:0 < 1 purple >;
xlinks 0:0 < 1 - ;
xlinks (0:0 < 1 - >;
xlinks 0:0 ) < 1 - >;
xlinks 0:0 & 1:0 & 2:0 & 3:0 < 4 - >;
xlinks 0:0 <5 -> 1:0 <5 -> 2:0 <5 -> 3:0 <5 ->;
xlinks = 0 0 < 1 0 & 2 - >;
xlinks = 0 0 < 1 0 < 2 - > >;
xlinks = 0 = 0 < 1 - >;
xlinks = 0 ! 1 ! 2 < 3 - >;
xlinks = 0 @ 1 < 3 - >;
xlinks = 0 0 < 1 - ! 0 1 >;
xlinks = 0 0 < 1 0 ! 1 >;
xlinks 0:0 { 1 0 };
xlinks 0:0 { 1 - & 2 0 };
xlinks { 1 0 & 2 0 };
xlinks 0:0 {+0 1 0 & 2 0 };
xlinks 0:0 [ 1 0>1 ];
xlinks 0:0 [+1 1 0>0 ];
xlinks 0:0 [+1 1 0 1 ];
xlinks 0:0 [+1 1 0>1 ;
xlinks 0:0 [[+1 1 0>1 ];
xlinks 0:0 [+0 1 0>1 ];
xlinks ( [+1 1 0>1 ] );
xlinks 0 / 0>0 < 1 - >;
xlinks 0 / 0 1 < 1 - >;
xlinks 0 / 0>1 < 1 - >;
xlinks 0:0 < 1 / 0>1 >;
xlinks 0:0 <+1000001 1 0 >;
xlinks 0:0 <+ >;
xlinks : 3 0>1 ;
xlinks : 3 0 1 = 2;
xlinks : 3 1>1 5 1>1 = 2;
xlinks : 3 0>1 3 1>0 = 2;
xlinks : 3 0>1 5 0>1 = ;
xlinks : 3 0>1 5 0>1 = 1000001;
xlinks : 3 0>1 5 0>1 = 1 3 1>0 5 0>1 = 1 3 0>1 4 0>1 = 1 3 1>0 4 1>0 = 1;
xlinks * 3;
xlinks * 3 5 3;
xlinks * 3 5 /;
xlinks * (%) 3 5;
xlinks * 0 1 2 3;
xlinks * 3 5 / 1000001;
xwipe; xlinks=3; xread 2 4 A 00 B 01 C 10 D 11; xlinks wing : 0 < 1 - >;
xlinks - ;
xlinks 0:0 < 1 - >; xlinks - ;
LIST
run_setup_session "macro=;" | grep -v '^Reading from\|^Matrix\|^.links fixture\|^A character can have'
