# Every refusal of the forms of "xread" that make data. Each line runs in a background run of
# its own, after a data set of 8 taxa and a tree without the last taxon when the line begins
# with "+"; the run shows the message and the place and ends with status 255.
export LC_ALL=C
data="xread 4 8 A 0000 B 0011 C 0101 D 0110 E 1001 F 1010 G 1100 H 1111; tread (0 (1 (2 (3 (4 (5 6))))));"
while IFS= read -r line; do
    echo "=== $line"
    cmd=$line
    setup=""
    case $line in
        +*) setup=$data; cmd=${line#+ } ;;
    esac
    "$ZEM" bground "log stdout; $setup $cmd zzz;" </dev/null 2>/dev/null \
        | grep -v '^Matrix (\|trees read (trees'
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
xread < 0 1 2;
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
+ nstates 32; nstates cont; xread 2 4 A 1 2 B 3 4 C 5 6 D 7 8; tread (0 (1 (2 3))); xread & 0;
xread & 0;
xread + 0 50 4 2;
+ xread + 0 50 4 0;
+ xread + 0 50 4 40;
+ xread + 0 101 4 2;
+ xread + 0 ;
+ xread + 0 50 ;
+ xread + ! 4 2;
+ xread + 0 50 200000 2;
+ mxram ]; xread + 0 50 200000 2;
+ xread / 2 8 17;
taxname + 5; xread / 2 12;
taxname + 5; xread 2 12 A 00 B 01 C 10 D 11 E 00 F 01 G 10 H 11 I 00 J 01 K 10 L 11; tread (0 (1 (2 (3 (4 5))))); xread > 0 50 2;
LIST
