# A NUL byte in any text input ends the read with an error naming the file and the line,
# instead of dropping the rest of its block in silence: command files (the commands before
# the byte run), native, NEXUS and FASTA matrices, Newick files, trees typed for "tread",
# labels converted by "cnames |", and command text on the standard input.
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
printf 'xread 2 4 t0 01 t1 10 t2 11 t3 00;\n' >four.dat
printf 'quote one;\nquote two;\n\0quote three;\n' >commands.run
printf 'xread 2 4\nA 01\nB 10\n\0C 11\nD 00\n;\n' >native.dat
printf '#NEXUS\nbegin data;\ndimensions ntax=4 nchar=2;\nformat symbols="01";\nmatrix\nA 01\nB 10\n\0C 11\nD 00\n;\nend;\n' >matrix.nex
{ for i in $(seq 0 99); do printf '>t%i\nACGTACGTAC\n' "$i"; [ "$i" = 46 ] && printf '\0'; done; } >records.fas
printf '(t0,(t1,(t2,t3)));\n\0(t0,(t2,(t1,t3)));\n' >trees.tre
printf 'tread (t0 (t1 (t2 t3))) *\n(t0 (t2 \0(t1 t3)));\n' >tread.run
printf '#NEXUS\nCHARSTATELABELS\n1 color / red gr\0een;\n' >labels.nex
run 'proc commands.run; quote not reached;'
run 'proc native.dat;'
run 'proc matrix.nex;'
run 'nstates dna; proc & records.fas;'
run 'proc four.dat; proc [trees.tre;'
run 'proc four.dat; proc tread.run;'
run 'cnames | labels.nex labels.run;'
echo "=== standard input"
printf 'log stdout;\nquote one;\n\0quote two;\n' | "$ZEM" 2>/dev/null | tr -d '\r'
echo "status $?"
