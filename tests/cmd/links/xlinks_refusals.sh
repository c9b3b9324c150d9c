# Every refusal of "xlinks" and of the readers of definitions, user costs and serial homologs:
# each line runs in a background run of its own after the fixture is read with links for three
# superordinates (or, for the lines that start with "!", before anything is read); the run
# shows the message and the place and ends with status 255.
export LC_ALL=C
while IFS= read -r cmd; do
    echo "=== $cmd"
    case "$cmd" in
    !*) text="log stdout; ${cmd#!} zzz;" ;;
    *) text="log stdout; xlinks=3; proc _links.dat; $cmd zzz;" ;;
    esac
    "$ZEM" bground "$text" </dev/null 2>/dev/null | grep -v '^Reading from\|^Matrix\|^.links fixture\|^A character can have'
    echo "status ${PIPESTATUS[0]}"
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
xlinks - ;
xlinks 0:0 < 1 - >; xlinks - ;
LIST
