# The combined file of "dcomp" names every state either file named: a state only a taxon of
# the second file holds (Te, "green"), and states no taxon holds ("yellow", "cube", "huge"),
# whether the two files name the states in the same order or not. The combined file is read
# back by a second "dcomp" with the first file.
export LC_ALL=C
printf "xread 'A' 1 4 Ta 0 Tb 1 Tc 0 Td 1 ;\ncnames {0 colour red blue green; ;\nproc/;\n" >a.dat
printf "xread 'B' 1 5 Ta 0 Tb 1 Tc 0 Td 1 Te 2 ;\ncnames {0 colour red blue green; ;\nproc/;\n" >b.dat
printf "xread 'A' 1 4 Ta 0 Tb 1 Tc 0 Td 1 ;\ncnames {0 colour red blue green yellow; ;\nproc/;\n" >aa.dat
printf "xread 'B' 2 4 Ta 00 Tb 10 Tc 01 Td 11 ;\ncnames {0 shape round square cube; {1 size small big huge; ;\nproc/;\n" >bb.dat
printf "xread 'B' 1 4 Ta 0 Tb 2 Tc 0 Td 1 ;\ncnames {0 colour blue red green yellow; ;\nproc/;\n" >bc.dat
run() {
    echo "=== dcomp out.dat $1 $2, then dcomp again.dat out.dat $1"
    rm -f out.dat again.dat
    "$ZEM" bground "log stdout; dcomp out.dat $1 $2; dcomp again.dat out.dat $1; zzz;" </dev/null 2>&1 |
        grep -e 'unnamed' -e 'ERROR'
    sed -n '/^xread/,/^;/p;/^cnames/,/^;/p' out.dat
    [ -s again.dat ] && echo "--- read back"
}
run a.dat b.dat
run aa.dat bb.dat
run aa.dat bc.dat
