# "dmerge" of files that say with their own "nstates" how their matrices are read
# (_merge_types: continuous values, which the reader takes only first, nucleotides with gaps
# read as missing, a plain file read with the settings in force before the command, amino
# acids, and nucleotides with gaps read as a fifth state). Each file starts from those
# settings, whatever the file before it set; the merged file, written and read back, holds
# every matrix as its file reads alone (a gap read as missing stands as an ambiguity). After a merge that fails in a file that
# has set continuous values, the settings of before the command are back: a plain matrix
# reads as it did.
export LC_ALL=C
alone() { # the matrix of one file read alone, as the data writer shows it
    "$ZEM" bground "log stdout; proc _merge_types/$1; xread *; zzz;" </dev/null | sed -n '/^&\[/,$p'
}
for f in dna plain cont prot gaps; do
    echo "=== $f alone"
    alone $f.dat
done
echo "=== merged"
"$ZEM" bground "log stdout; dmerge m.dat =_merge_types cont.dat dna.dat plain.dat prot.dat gaps.dat;
    xread *; proc _merge_types/plain.dat; xread *; zzz;" </dev/null
echo "status $?"
echo "=== m.dat"
cat m.dat
echo "=== failed merge, then a plain file"
printf 'nstates cont;\nxread 1 4\na 1\nb 2\nc 3\nd 4\n;\n' >noend.dat
echo 'proc _merge_types/plain.dat; xread *; zzz;' |
    "$ZEM" "log stdout; dmerge m2.dat _merge_types/plain.dat noend.dat;" 2>/dev/null |
    sed -n '/without "proc\/;"\|not written/p; /^&\[/,$p'
echo "status ${PIPESTATUS[1]}"
