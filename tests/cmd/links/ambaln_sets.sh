# Sets of ambiguous homology ("xlinks ==", "xlinks =*") and every refusal of their reader, in
# one session (../_session.sh) where each case reads nine characters afresh and shows what it
# defined through the macro names of sets and groups; then the selections "alnset" and
# "alngrp", the activity check, the refusals of the names and expressions of sets, and those of
# homology terms ("@") and of rules given to a set ("<< >>"). The
# cases without "+" after "xlinks=" before reading run in a session of their own, and the two
# group-size refusals in runs of their own (their message begins as a report on a file does).
export LC_ALL=C
nine="xread 9 5 t0 000000000 t1 011010101 t2 101001011 t3 110110001 t4 011111110;"
show="var: x y z; set x charalnlevs[0]; set y charalngps[0 0]; set z charalngps[0 1]; quote \$alnset 0 levels 'x' groups 'y' 'z' ;"
show1="var: x y z; set x charalnlevs[1]; set y charalngps[1 0]; set z charalngps[1 1]; quote \$alnset 1 levels 'x' groups 'y' 'z' ;"
. "$CMD_TESTS/_session.sh"
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== ${cmd//\\/}" "$nine" "$text"
done <<'LIST'
xlinks == 0 / 1 = 2; $show quote \$alngrp 0 0 0 \$alngrp 0 0 1 \$alngrp 0 1 0;
xlinks == {a} 0 / {b} 1 = 2; xlinks ==> {c} 3 / {d} 4 / {e} 5 = 6 / {f} 7; $show $show1 quote \$alngrp 1 1 0 \$alngrp 1 1 1;
xlinks ==>> (seg) 0 1 / 2 3 / 4 5 = 6 7; $show quote \$alngrp 0 1 0;
xlinks == {a} 0 / {b} 1 / {c} 2 = 3 ! a / 4 ! 1 / 5; $show quote accepted;
xlinks == [2] 0 / [3] 1 = [2:0 1:b0] 2; quote accepted;
xlinks == 0 / 1 = 2 = 3 = 4 = 5; $show quote levels ok;
xlinks == 0 / 1 = 2; xlinks == 3 / 4 = 5; xlinks == 6 / 7 = 8; xlinks == 0;
xlinks == 0 > / 1 = 2;
xlinks == 0 (x) / 1 = 2;
xlinks == (ab c) 0 / 1 = 2;
xlinks == {ab c} 0 / 1 = 2;
xlinks == 0 / 1 / 2 / 3 = 4;
xlinks == 0 / 1 = 2 = 3 = 4 = 5 = 6;
xlinks == 0 / 1 = 2 / 3 / 4;
xlinks == 0 / 1 / 2 = 3 / 4 = 5 / 6 / 7;
xlinks == 0 / 1;
xlinks == 0 / 0 = 1;
xlinks == 0 0 / 1 2 = 3 4;
xlinks == 0 / 1 = 2; xlinks == 3 / 4 = 2;
xlinks == [x] 0 / 1 = 2;
xlinks == 0 / 1 = [1 0] 2;
xlinks == [1 0 / 1 = 2;
xlinks == [2] 0 / 1 = [3:0] 2;
xlinks == 0 / 1 = [1:zz] 2;
xlinks == 0 / 1 = [1:5] 2;
xlinks == 0 ! 1 / 1 = 2;
xlinks == 0 / 1 / 2 = ! 0 3;
xlinks == 0 / 1 / 2 = 3 ! 5;
xlinks == 0 / 1 / 2 = 3 ! zz;
xlinks == 0 / 1 = 2 ! 0;
xlinks == {a} 0 / {b} 1 / {c} 2 = 3 ! a b;
xlinks ==> 0 / 1 = 2 / 3;
xlinks == (a;b) 0 / 1 = 2; quote not reached;
xlinks == {x,y} 0 / 1 = 2;
xlinks == (a:b) 0 / 1 = 2;
xlinks == {[} 0 / 1 = 2;
xlinks == () 0 / 1 = 2;
xlinks == 0 / 1 = 2; xlinks == 3 / 4 = 5; quote \$alnset 1; xlinks == 0 / 6 = 7;
xlinks == (one) 0 / 1 = 2; xlinks == (two) 3 / 4 = 5; xlinks =* two 0; xlinks =* zz;
xlinks == (one) 0 / 1 / 2 = 3 / 4; xgroup =0 alnset=one; xgroup =1 alngrp=0 1 1; xgroup =2 alngrp=one 0 2; xgroup;
xlinks == 0 / 1 = 2; xgroup =0 alngrp=0 2 0;
xlinks == 0 / 1 = 2; xgroup =0 alngrp=0 1 1;
xlinks == 0 / 1 = 2; xgroup =0 alnset=zz;
xlinks == 0 / 1 = 2; quote \$alnset 1;
xlinks == 0 / 1 = 2; quote \$alngrp 0 2 0;
xlinks == 0 / 1 = 2; quote \$alngrp 0 1 1;
xlinks == 0 / 1 = 2; var: x; set x charalngps[0 2];
xlinks == 0 / 1 = 2; var: x; set x charalnlevs[1];
xlinks == 0 / 1 = 2; ccode ] 2; xgroup =0 alnset=0;
xlinks == 0 / 1 = 2; ccode ] 0 1 2; xgroup =0 alnset=0; xgroup; quote \$alnset 0;
xlinks == 0 / 1 = 2; tread (t0 (t1 (t2 (t3 t4)))); length;
xlinks == 0 / 1 = 2; xlinks - 0; quote \$alnset 0;
xlinks == 0 / 1 = 2; xlinks = 2 @ 3 < 4 0 >;
xlinks == 0 / 1 = 2; xlinks = 0 @ 1 < 4 0 >;
xlinks == 0 / 1 = 2; xlinks = 5 @ 0 < 4 0 >;
xlinks == 0 / 1 = 2; xlinks 0:1 [+2 2 @ 0 = 1 ];
xlinks == 0 / 1 = 2; xlinks 0:1 [+2 5 @ 0 > 1 ];
xlinks == 0 / 1 = 2; xlinks = 4 1 << zz 1 >>;
xlinks == 0 / 1 = 2; xlinks = 4 1 << 0 1 >;
xlinks == 0 / 1 = 2; xlinks = 4 1 << 0 1 & 5 0 >>;
xlinks == 0 / 1 = 2; xlinks = 2 1 << 0 1 >>;
ccode ] 0 1 2; xlinks == 0 / 1 = 2; ccode [ 0 1 2; xlinks == 0 / 1 = 2;
ccode ] 0 1 2; xlinks == 0 / 1 = 2; xlinks == 3 / 4 = 0;
LIST
run_setup_session "macro=; report-; xlinks=3+;"
new_session
while IFS= read -r cmd; do
    eval "text=\"$cmd\""
    setup_case "=== $cmd" "$nine" "${text#xlinks=3; }"
done <<'LIST'
xlinks=3; xlinks == 0 / 1 = 2;
xlinks=3; xlinks =* 0;
xlinks=3; var: x; set x charalnlevs[0];
LIST
run_setup_session "macro=; report-; xlinks=3;" | grep -v '^A character can have'
while IFS= read -r cmd; do
    echo "=== $cmd"
    "$ZEM" bground "log stdout; xlinks=3+; $nine $cmd zzz;" </dev/null 2>/dev/null |
        sed -n '/^Error reading list/,/question\.\.\./p'
done <<'LIST'
xlinks == 0 1 / 2 = 3 4;
xlinks == 0 1 = 2 3;
LIST
# A set refused part-way (an unknown character) leaves no character
# behind: the same set reads afterwards; "ncharaln" counts the sets in use, and a listing
# names both homologs of a change between homologies.
printf '%s\n' 'goto [ retry.run one ;' 'xlinks == 0 / 1 = 99;' 'label one ;' 'goto ] ;' \
    "xlinks == 0 / 1 = 2; xlinks == 3 / 4 = 5; var: x; set x ncharaln; quote in use 'x' ;" \
    "xlinks - 1; set x ncharaln; quote in use 'x' ;" \
    'xlinks 0:1 [+5 2 @ 0 > 1 ]; vlinks ;' 'zzz;' >retry.run
"$ZEM" "log stdout; macro=; report-; xlinks=3+; $nine proc retry.run;" </dev/null 2>/dev/null |
    sed -n '/^Reading from retry.run/,$p' | grep -v -e '^ *\^ *$' -e '^ $'
