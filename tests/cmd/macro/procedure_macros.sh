# With macros on, "procedure" reads a NEXUS file (its quoted labels, "$", "%" and "#" as
# data), a file closed by "proc/;" and a Newick tree file with quoted names as it does with
# macros off: the two runs print the same, but for the lines of switching macros on.
for macros in "" "macro=;"; do
    "$ZEM" bground "log stdout; $macros proc _quoted.nex; proc _closed.run; quote back;
        nstates dna; proc & _newick_taxa.fas; proc [ _quoted.tre; tplot; proc/; zzz;" \
        </dev/null | grep -v "^Macro" > "out$macros.txt"
    echo "status $?"
done
cat out.txt
cmp out.txt "outmacro=;.txt" && echo "the same with macros on"
