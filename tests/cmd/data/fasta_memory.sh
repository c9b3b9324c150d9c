# The sequences of a FASTA file held against the memory the user set ("mxram ]"): a file
# whose text (a name field and the positions of each sequence) would not fit, or whose new
# data set would not fit beside that text, is refused with the way out; where the program
# sizes the memory ("mxram [", the default) the memory grows for the same file.
export LC_ALL=C
seqs() { # taxa, length
    awk -v n="$1" -v len="$2" 'BEGIN { s = ""; while (length(s) < len) s = s "ACGTACGTAC";
        s = substr(s, 1, len); for (t = 0; t < n; ++t) print ">t" t "\n" s }'
}
run_case() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $2 nstates dna; proc & case.fas; zzz;" </dev/null |
        grep -E "FASTA|RAM|Matrix|Sorry|out of ram"
    echo "status ${PIPESTATUS[0]}"
}
seqs 4 1000 >case.fas
run_case "a small file in 1 MB set by the user" 'mxram ]; mxram 1;'
seqs 100 12000 >case.fas
run_case "the sequences exceed 1 MB set by the user" 'mxram ]; mxram 1;'
run_case "the same file where the program sizes the memory" 'mxram 1;'
seqs 4 150000 >case.fas
run_case "the sequences fit, the data set beside them does not" 'mxram ]; mxram 1;'
# a fixed length counts the gaps that fill the shorter sequences
{ echo "=300000"; seqs 4 1000; } >case.fas
run_case "gaps up to a fixed length exceed 1 MB" 'mxram ]; mxram 1;'
