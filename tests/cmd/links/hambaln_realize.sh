# "hambaln": the maximum number of levels before and after reading data; alignments realized
# with "=" and undone with "-", with every refusal and skip of an alignment, in one session
# (../_session.sh) where each case reads its data and defines its set afresh; then one run that
# writes the matrix and the character settings before a realization, after it and after undoing
# it, and compares the first and the last byte for byte: undoing puts back every cell (the
# inapplicable ones, and those of taxa scored at the base level that the realization marks),
# every weight and every activity.
export LC_ALL=C
six="xread 6 6 t0 0000?? t1 1100?? t2 ????01 t3 ????1- t4 -0??11 t5 0-00??;"
two="$six xlinks == [2] 0 1 / 2 3 = [1:0] 4 5;"
five="xread 5 4 t0 000?? t1 111?? t2 ???01 t3 ???10;"
three="$five xlinks ==> 0 / 1 / 2 = 3 / 4;"
banned="$five xlinks == 0 / 1 / 2 = 3 ! 0 / 4;"
arr="var: m[2 2]; set m[0 0] 0; set m[0 1] 1;"
arr3="var: m[2 3]; set m[0 0] 0; set m[0 1] 1; set m[0 2] 2;"
. "$CMD_TESTS/_session.sh"
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$(echo "$text" | sed 's/;.*//');" "${text#*;}"
done <<'LIST'
$six hambaln ^3;
$two $arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m; var: r; set r charalnreal[0]; quote realized 'r';
$two $arr set m[1 0] -1; set m[1 1] 0; hambaln = ALSET0 m; ccode;
$two $arr set m[1 0] 0; set m[1 1] 0; hambaln = 0 m;
$two $arr set m[1 0] 1; set m[1 1] -1; hambaln = 0 m;
$two $arr set m[1 0] 2; set m[1 1] -1; hambaln = 0 m;
$two $arr set m[0 1] 0; set m[1 0] 0; set m[1 1] -1; hambaln = 0 m;
$banned $arr3 set m[1 0] 0; set m[1 1] 1; set m[1 2] -1; hambaln = 0 m;
$banned $arr3 set m[1 0] 1; set m[1 1] 0; set m[1 2] -1; hambaln = 0 m;
$three $arr3 set m[1 0] 0; set m[1 1] -1; set m[1 2] 1; hambaln = 0 m;
$three $arr3 set m[1 0] 1; set m[1 1] -1; set m[1 2] 0; hambaln = 0 m; var: r; set r charalnreal[0]; quote realized 'r';
$two $arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m 0 m;
$two $arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m; hambaln = 0 m; ccode;
$two $arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m; tread (t0 (t1 (t2 (t3 (t4 t5))))); length;
$two $arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m; hambaln - 0; hambaln - 0;
$two var: m[4]; hambaln = 0 m;
$two var: m[1 2]; hambaln = 0 m;
$two hambaln - zz;
LIST
run_setup_session "macro=; report-; xlinks=3+;"
echo "=== before reading: hambaln ^1; hambaln ^3; then a set of four levels"
"$ZEM" bground "log stdout; hambaln ^1;" </dev/null 2>/dev/null | sed -n '1,/^ *\^/p' | grep -v '\^\|^hambaln'
"$ZEM" bground "log stdout; hambaln ^3; report-; xlinks=3+; $five xlinks == 0 / 1 = 2 = 3 = 4;" \
    </dev/null 2>/dev/null | sed -n '1p;/^Cannot set/p'
echo "=== macros off: hambaln = 0 m;"
"$ZEM" bground "log stdout; xlinks=3+; $two hambaln = 0 m;" </dev/null 2>/dev/null |
    sed -n '/^To run/p'
echo "=== the matrix and the settings: before, realized, undone"
realize="$arr set m[1 0] 0; set m[1 1] -1; hambaln = 0 m;"
"$ZEM" bground "log stdout; macro=; report-; xlinks=3+; $two ccode /3 4 ] 2;
    log before.txt; xread *; ccode; log/; $realize log realized.txt; xread *; ccode; log/;
    hambaln - 0; log undone.txt; xread *; ccode; log/; zzz;" </dev/null >/dev/null 2>&1
sed -i '/^Log file\|^nstates/d' before.txt realized.txt undone.txt
cat before.txt realized.txt
if cmp -s before.txt undone.txt; then echo "undone: the same as before"; else diff before.txt undone.txt; fi
