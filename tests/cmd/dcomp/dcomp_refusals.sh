# The refusals of "dcomp" in one ZEM session: switches and answer codes, file names, data files
# that cannot be compared (no "proc/;", links, no matrix, a second matrix, unnamed characters
# or states, first taxa that differ, trees that "+" cannot complete), forced-matches lists with
# faults, decisions files made for other settings or files or named to be replayed and recorded
# at once (in either order) or to be recorded into an input file, an output file that is one of
# the input files, and a question that meets the end of the input; the files named stay whole.
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
head -c -7 _dc_new.dat >noend.dat
{ echo 'xlinks ;'; cat _dc_new.dat; } >links.dat
printf 'tread (a (b c));\nproc/;\n' >none.dat
{ sed '/^proc/d' _dc_new.dat; echo 'xread 1 2 a 0 b 1 ; proc/;'; } >twice.dat
sed '/^cnames/,/^;$/d' _dc_new.dat >unnamed.dat
sed 's/{5 endosperm absent present;/{5 endosperm;/' _dc_new.dat >nostates.dat
sed 's/{2 carpel_fusion free partial fused syncarpous;/{2 carpel_fusion free;/' _dc_new.dat >onestate.dat
sed 's/^Alismataceae /Alisma /' _dc_old.dat >first.dat
printf 'no list here\n' >nolist.txt
printf '*taxa\n0 0\n9 1\n' >range.txt
printf '*taxa\n0 0\n0 1\n' >twice.txt
printf '*taxa\n0\n' >half.txt
printf '*characters\n0 0\n' >charsonly.txt
printf 'Nosuchtaxon\n' >badnames.txt
sed 's/^proc\/;$/tread (Alismataceae (Amborellaceae (Annonaceae (Aristolochioideae (Asarumoideae Ascarina)))));\nproc\/;/' _dc_new.dat >partial.dat
sed 's/^proc\/;$/tread ((Alismataceae Amborellaceae) (Annonaceae (Aristolochioideae (Asarumoideae (Ascarina Austrobaileyaceae)))));\nproc\/;/' _dc_new.dat >unrooted.dat
long=$(printf 'x%.0s' $(seq 1 160))
printf '\000\001\000\000iyyyyy\000_dc_new.dat\n_dc_old.dat\n@' >bang.ans
printf '\001\001\000\000iyyyyy\000_dc_new.dat\nother.dat\n@' >files.ans
printf '\001\001\000\000iyyyyy\000_dc_new.dat\n_dc_old.dat\n@' >good.ans
N=_dc_new.dat
O=_dc_old.dat
case_line "=== bare command: nothing" "dcomp;"
case_line "=== output name only" "dcomp out.dat;"
case_line "=== one input file" "dcomp out.dat $N;"
case_line "=== missing input file" "dcomp out.dat $N nofile.dat;"
case_line "=== output name too long" "dcomp $long $N $O;"
case_line "=== input name too long" "dcomp out.dat $N $long;"
case_line "=== /5" "dcomp /5 out.dat $N $O;"
case_line "=== output path taken as the switch" "dcomp /tmp/out.dat $N $O;"
case_line "=== second / begins the output name" "dcomp /2 /nodir/out.dat $N $O;"
case_line "=== lone i" "dcomp (i) out.dat $N $O;"
case_line "=== unknown code" "dcomp (tx) out.dat $N $O;"
case_line "=== f without a name" "dcomp (f) out.dat $N $O;"
case_line "=== f unreadable" "dcomp (f nofile.txt) out.dat $N $O;"
case_line "=== two f" "dcomp (f nolist.txt f range.txt) out.dat $N $O;"
case_line "=== < unreadable" "dcomp (<nofile.ans) out.dat $N $O;"
case_line "=== > twice" "dcomp (>a.ans >b.ans) out.dat $N $O;"
case_line "=== the same decisions file to replay and to record" "dcomp (<good.ans >good.ans) out.dat $N $O;"
case_line "=== the output file is an input file" "dcomp ./$N $N $O;"
case_line "=== > without a name" "dcomp (>) out.dat $N $O;"
case_line "=== list with both c and t" "dcomp :cts list out.dat $N $O;"
case_line "=== list with neither s nor m" "dcomp :c list out.dat $N $O;"
case_line "=== no proc/;" "dcomp out.dat $N noend.dat;"
case_line "=== links" "dcomp out.dat links.dat $O;"
case_line "=== no matrix" "dcomp out.dat $N none.dat;"
case_line "=== two matrices" "dcomp out.dat twice.dat $O;"
case_line "=== + with a tree that lacks a taxon" "dcomp + ] out.dat partial.dat $O;"
case_line "=== + with a tree rooted elsewhere" "dcomp + ] out.dat unrooted.dat $O;"
case_line "=== first taxa differ" "dcomp out.dat $N first.dat;"
case_line "=== forced list without *" "dcomp (f nolist.txt) out.dat $N $O;"
case_line "=== forced number out of range" "dcomp (f range.txt) out.dat $N $O;"
case_line "=== forced taxon paired twice" "dcomp (f twice.txt) out.dat $N $O;"
case_line "=== forced pair of one number" "dcomp (f half.txt) out.dat $N $O;"
case_line "=== decisions made with !" "dcomp (t?c?<bang.ans) out.dat $N $O;"
case_line "=== decisions made for other files" "dcomp (t?c?<files.ans) out.dat $N $O;"
case_line "=== decisions made without ?" "dcomp (<good.ans) out.dat $N $O;"
case_line "=== the answers run out, the keyboard has none" "dcomp (t?c?<good.ans) out.dat $N $O;"
case_line "=== a list of characters only leaves taxa to names" "dcomp (f charsonly.txt) out.dat $N $O;"
case_line "=== decisions to record into the file named to replay after it" "dcomp (>good.ans <good.ans) out.dat $N $O;"
case_line "=== decisions to record into an input file" "dcomp (>$N) out.dat $N $O;"
case_line "=== a name file with an unknown taxon, under implied weighting" "vodu = 3; dcomp out.dat _dct_new.dat _dct_old.dat badnames.txt;"
case_line "=== implied weighting is still on after that refusal" "vodu; vodu -;"
run_session "mxram 425; macro=;"
# Neither refusal may empty the file it names.
echo "=== left whole: good.ans $(wc -c <good.ans) bytes, $N $(cmp -s $N "$CMD_TESTS/dcomp/$N" && echo unchanged || echo changed)"
# Names that stop the comparison print a line before the error, each in a run of its own.
for f in unnamed nostates onestate; do
    echo "=== $f.dat"
    "$ZEM" "log stdout; dcomp out.dat $f.dat $O;" </dev/null 2>/dev/null | sed -n '/^Error reading dataset/,/^Cannot/p'
done
