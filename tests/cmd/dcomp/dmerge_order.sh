# "dmerge" of a file of continuous values given after a file of discrete characters: the
# merged matrix would hold continuous characters after others, which no matrix can, so the
# merge is refused at that file and no merged file is written; given first, the same files
# merge. With every section in the merged file, each section's label shows on the screen as
# it is written ("Saving ancstates..." among them), though reports are off.
export LC_ALL=C
printf 'nstates cont;\nxread\n1 4\nalpha 1.5\nbeta 0.5\ngamma 1\ndelta 2\n;\nproc/;\n' >cont.dat
printf 'xread\n2 4\nalpha 01\nbeta 10\ngamma 11\ndelta 00\n;\ncc - 0 .;\nproc/;\n' >disc.dat
printf "xread\n2 4\nalpha 01\nbeta 12\ngamma 22\ndelta 10\n;\ncnames {0 a; {1 b;;\n" >full.dat
printf "cc (1; costs 1 = 0>1 1 1>0 2;\nancstates + 0;\nproc/;\n" >>full.dat
for order in "disc.dat cont.dat" "cont.dat disc.dat"; do
    echo "=== dmerge m.dat $order"
    rm -f m.dat
    "$ZEM" bground "log stdout; dmerge m.dat $order; quote after; xread *; zzz;" </dev/null |
        sed -n '/^File\|^give\|^Merged/p; /^&\[/,$p'
    ls m.dat 2>/dev/null
done
echo "=== labels"
echo "zzz;" | "$ZEM" "report-; dmerge m.dat disc.dat full.dat;" 2>&1 >/dev/null |
    tr '\r' '\n' | grep -o '^[A-Z][a-z]* [a-z. ]*\.\.\.' | uniq
