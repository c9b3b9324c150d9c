# Every refusal of "info", "minmax" and "usminmax": each line below is one background run
# (the data set first when the line needs one), showing the message and the place, and
# ending with status 255.
export LC_ALL=C
data="xread 2 4 A 00 B 01 C 11 D 12 ; ccode ( 0;"
while IFS='|' read -r setup commands; do
    echo "=== $commands"
    "$ZEM" bground "log stdout; $setup $commands zzz;" </dev/null 2>/dev/null
    echo "status $?"
done <<LINES
|info;
|minmax;
|usminmax;
$data|usminmax + 40 0;
nstates 8; $data|usminmax + 9 0;
$data|usminmax + ! 0;
$data|usminmax = 3;
$data|usminmax 0 ;
$data|usminmax 0 = ;
$data hold 4;|usminmax !;
LINES
