# Every refusal of the forms of "xread" that make data, in sessions (../_session.sh) where each
# case ends at its error ("error"). First the lines that run without data (the names made
# shorter last), then those that begin with "+", each after a data set of 8 taxa and a tree
# without the last taxon. The lines that change the data type, the memory or the names, and
# those whose warnings name the input, run alone (the message and the place, status 255).
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
data="xread 4 8 A 0000 B 0011 C 0101 D 0110 E 1001 F 1010 G 1100 H 1111; tread (0 (1 (2 (3 (4 (5 6))))));"
while IFS= read -r line; do
    case $line in
        +*) setup_case "=== $line" "$data" "${line#+ }" ;;
        *) case_line "=== $line" "$line" ;;
    esac
done <<'LIST'
xread < 0 1 2;
xread & 0;
xread + 0 50 4 2;
taxname + 5; xread 2 12 A 00 B 01 C 10 D 11 E 00 F 01 G 10 H 11 I 00 J 01 K 10 L 11; tread (0 (1 (2 (3 (4 5))))); xread > 0 50 2;
+ xread < ;
+ xread < 1 1 2;
+ xread < 0 ;
+ xread < 0 0.5 - ;
+ xread < 0 0.5 ;
+ xread < 0 0.5 17;
+ xread > 0 101 2;
+ xread > 0 ;
+ xread > 0 2;
+ xread > ! 2;
+ tread (0 (1 (2 (3=0.1 (4 (5 6=-0.5)))))); xread > ! 2 0 1;
+ xread & (0.5 0 2;
+ xread & (-1) 0 2;
+ xread & ;
+ xread & 3 2;
+ xread & 0 17;
+ xread + 0 50 4 0;
+ xread + 0 50 4 40;
+ xread + 0 101 4 2;
+ xread + 0 ;
+ xread + 0 50 ;
+ xread + ! 4 2;
LIST
run_setup_session "macro=;" | grep -v '^Matrix (\|trees read (trees'
while IFS= read -r line; do
    echo "=== $line"
    setup=""
    case $line in +*) setup=$data ;; esac
    "$ZEM" bground "log stdout; $setup ${line#+ } zzz;" </dev/null 2>/dev/null \
        | grep -v '^Matrix (\|trees read (trees'
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
+ nstates 32; nstates cont; xread 2 4 A 1 2 B 3 4 C 5 6 D 7 8; tread (0 (1 (2 3))); xread & 0;
+ xread + 0 50 200000 2;
+ mxram ]; xread + 0 50 200000 2;
+ xread / 2 8 17;
taxname + 5; xread / 2 12;
LIST
