# A forced-matches file pairs the first file's Tb with the second file's Tc: that Tc takes the
# name Tb, and the second file's own Tb, left unpaired, is told apart as "Tb_B" (as taxa forced
# to differ are), so that dcomp reads its own preliminary file and combines the two.
export LC_ALL=C
printf "xread 'A' 2 4 Ta 00 Tb 11 Tc 01 Td 10 ;\ncnames {0 c0 x y; {1 c1 x y; ;\nproc/;\n" >fa.dat
printf "xread 'B' 2 4 Ta 00 Tb 01 Tc 11 Td 10 ;\ncnames {0 c0 x y; {1 c1 x y; ;\nproc/;\n" >fb.dat
printf "The pairs\n*taxa\n1 2\n" >forced.txt
"$ZEM" bground "log stdout; dcomp (f forced.txt) out.dat fa.dat fb.dat; zzz;" </dev/null 2>&1 |
    grep -e 'twice' -e 'ERROR' -e '^Final combined' -e 'share'
sed -n '/^xread/,/^;/p' out.dat
