# Two versions of a small matrix cut from Loconte1991 (a taxon and a character added, one
# taxon and one character gone, a taxon name misspelt, a state renamed): the report of what
# is matched and what is not, the statistics, the combined file, and the combined file read
# back (matrix, groups of unique taxa and characters). Then the same files compared with
# exact names ("!") and without state names ("-"), with forced matches, and with trees in
# the first file (the second's placeholder bush is dropped from the combined file). Continuous
# characters come first in the combined matrix, and landmark configurations are carried into it;
# identical files have no differences; files
# without characters, or without a character in common, have no CSI or CSSI ("n/a"). Bytes of
# taxon names that are not plain ASCII, and quotes, become "_" (one warning). The lists of
# shared and best-matched taxa and characters go to user arrays (macros must be on). The
# settings of a file with "ccode" are carried over; inactive characters are neither reported
# nor written.
export LC_ALL=C
sed 's/^proc\/;$/tread (Alismataceae (Amborellaceae ((Annonaceae Aristolochioideae) (Asarumoideae (Ascarina Austrobaileyaceae))))) * (Alismataceae ((Amborellaceae Annonaceae) (Aristolochioideae (Asarumoideae (Ascarina Austrobaileyaceae)))));\nproc\/;/' \
    _dc_new.dat >trees.dat
printf 'xread\n0 4\nAlismataceae\nAmborellaceae\nAnnonaceae\nAscarina\n;\nproc/;\n' >empty1.dat
printf 'xread\n0 4\nAlismataceae\nAmborellaceae\nAnnonaceae\nCabombaceae\n;\nproc/;\n' >empty2.dat
printf 'xread\n0 6\nAlismataceae\nAmborellaceae\nAnnonaceae\nAristolochioideae\nAsarumoideae\nAscarina\n;\nproc/;\n' >nochars.dat
# All the comparisons run in one session (the arena is made large enough once for all of
# them), each into its own output file; the files follow the session.
text="log stdout; mxram 425;"
runs=0
run() {
    runs=$((runs + 1))
    local cmd=${1//out.dat/out$runs.dat}
    text="$text quote ===== ${cmd//;/}; $cmd"
}
run "dcomp out.dat _dc_new.dat _dc_old.dat;"
text="$text quote ===== read back; proc out1.dat; xread *; agroup; xgroup;"
run "dcomp ! - out.dat _dc_new.dat _dc_old.dat;"
run "dcomp (f _dc_forced.txt) out.dat _dc_new.dat _dc_old.dat;"
run "dcomp ] out.dat trees.dat _dc_old.dat; tplot; tgroup;"
sed 's/^Butomaceae /Butomac\xc3\xa9ae /; s/^Ascarina /Ascarina"x /' _dc_old.dat >accents.dat
run "dcomp out.dat _dc_new.dat accents.dat;"
sed 's/^proc\/;$/ccode + 3 \/2 2 ] 5;\nproc\/;/' _dc_new.dat >ccode.dat
run "dcomp out.dat ccode.dat _dc_old.dat;"
run "dcomp out.dat _dc_cont.dat _dc_cont.dat;"
{ sed -n '1,18p' _lm2d.dat; printf 'cnames {0 wing ; {1 leg ; {2 colour red blue; ;\nproc/;\n'; } >lm.dat
run "dcomp out.dat lm.dat lm.dat;"
run "dcomp out.dat empty1.dat empty2.dat;"
run "dcomp out.dat _dc_new.dat nochars.dat;"
"$ZEM" bground "$text zzz;" </dev/null 2>&1
echo "status $?"
for n in $(seq 1 $runs); do
    echo "--- out$n.dat"
    cat out$n.dat
done
echo "=== lists in user arrays"
rm -f out.dat
"$ZEM" bground "log stdout; macro=; var: ts[7] tm[7] cs[6] cm[6];
    dcomp :ts ts :tm tm :cs cs :cm cm out.dat _dc_new.dat _dc_old.dat;
    loop 0 6 quote taxon #1: shared 'ts[#1]' best 'tm[#1]'; stop;
    loop 0 5 quote character #1: shared 'cs[#1]' best 'cm[#1]'; stop; zzz;" </dev/null 2>&1 |
    grep -E '^(taxon|character) '
echo "=== lists need macros"
"$ZEM" bground "log stdout; dcomp :ts ts out.dat _dc_new.dat _dc_old.dat; zzz;" </dev/null 2>&1 | head -1
echo "=== a forced match that displaces a namesake"
# The first file's Tb is paired with the second's Tc, which takes the name Tb; the second's own
# Tb, left unpaired, is told apart ("Tb_B"), as forced-different pairs are: the preliminary file
# once held Tb twice and was refused.
printf "xread 'A' 2 4 Ta 00 Tb 11 Tc 01 Td 10 ; cnames {0 c0 s0 s1; {1 c1 s0 s1; ; proc/;\n" >fa.dat
printf "xread 'B' 2 4 Ta 00 Tb 10 Tc 11 Td 10 ; cnames {0 c0 s0 s1; {1 c1 s0 s1; ; proc/;\n" >fb.dat
printf 'The first file'"'"'s Tb is the second'"'"'s Tc.\n*taxa\n1 2\n' >displaced.txt
rm -f out.dat
"$ZEM" bground "log /dev/null; dcomp (f displaced.txt) out.dat fa.dat fb.dat; zzz;" </dev/null >/dev/null 2>&1
echo "status $?"
sed -n '/^xread/,/^;/p' out.dat
