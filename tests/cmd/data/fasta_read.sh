# Reading FASTA files with "procedure &": each case writes its file, reads it in a fresh run
# (a background run ends at the first error, status 255) and lists what was read; a FASTA
# file read as commands is refused with the way to read it, and a long one grows the memory.
export LC_ALL=C
run_case() {
    printf "$2" >case.fas
    echo "=== $1"
    "$ZEM" bground "log stdout; $3 proc & case.fas; xread *; zzz;" </dev/null |
        sed -n '/^Reading from case.fas/,$p'
    echo "status ${PIPESTATUS[0]}"
}
# free length: the first sequence sets it, the last one is checked too
run_case "aligned over several lines" '>a\nAC\nGT\n>b\nACGT\n>c\nA C G T\n>d\nAC\n\nGT\n' 'nstates dna;'
run_case "shorter in the middle" '>a\nACGT\n>b\nACG\n>c\nACGT\n>d\nACGT\n' 'nstates dna;'
run_case "shorter at the end" '>a\nACGT\n>b\nACGT\n>c\nACGT\n>d\nACG\n' 'nstates dna;'
run_case "longer" '>a\nACGT\n>b\nACGTA\n>c\nACGT\n>d\nACGT\n' 'nstates dna;'
# fixed length, from the file's head or from the command
run_case "fixed length fills with gaps" '=6\n>a\nACGT\n>b\nACGTAC\n>c\nAC\n>d\nACGTA\n' 'nstates dna; nstates gaps;'
run_case "fixed length exceeded by the first" '=3\n>a\nACGT\n>b\nACG\n>c\nACG\n>d\nACG\n' 'nstates dna;'
run_case "fixed length beyond memory" '=999999999\n>a\nACGT\n>b\nACG\n>c\nACG\n>d\nACG\n' 'nstates dna;'
# names and refusals
run_case "no name" 'ACGT\n>b\nACGT\n' 'nstates dna;'
run_case "three taxa" '>a\nACGT\n>b\nACGT\n>c\nACGT\n' 'nstates dna;'
run_case "match symbol in taxon 0" '>a\n.CGT\n>b\nACGT\n>c\nACGT\n>d\nACGT\n' 'nstates dna;'
run_case "alien symbol" '>a\nACGT\n>b\nACGT\n>c\nAC!T\n>d\nACGT\n' 'nstates dna;'
run_case "digit in nucleotide data" '>a\nACGT\n>b\nACGT\n>c\nAC1T\n>d\nACGT\n' 'nstates dna;'
run_case "standard data" '>a\n0101\n>b\n1210\n>c\n00-1\n>d\n1111\n' 'nstates 8;'
run_case "standard data: a dot is no match symbol" '>a\n0101\n>b\n1.10\n>c\n0001\n>d\n1111\n' 'nstates 8;'
run_case "semicolon ends the reading" '>a\nACGT\n>b\nACGT\n>c\nACGT\n>d\nACGT\n;\n>e\nACGTT\n' 'nstates dna;'
# a taxon must have a name of its own, as in the data set it will be (white space and "+",
# "/", "-" made "_", cut to 31 characters): the NEXUS reader refuses the same names
run_case "a record without a name" '>a\nACGT\n>  \nACGT\n>c\nACGT\n>d\nACGT\n' 'nstates dna;'
run_case "a name given twice" '>a\nACGT\n>b\nACGT\n>c\nACGT\n>b\nACGT\n' 'nstates dna;'
run_case "names the same once made names" '>a-1\nACGT\n>b c\nACGT\n>a_1\nACGT\n>d\nACGT\n' 'nstates dna;'
run_case "names the same once cut" '>accession_0123456789012345678901\nACGT\n>b\nACGT\n>accession_0123456789012345678902\nACGT\n>d\nACGT\n' 'nstates dna;'
# names: white space kept as "_", "+", "/" and "-" changed with one warning for the file;
# a second file replaces the data set read first
echo "=== names, and data replaced"
"$ZEM" bground "log stdout; nstates dna; proc & _fasta_four.fas; proc & _fasta_four.fas; xread *; zzz;" </dev/null | tail -n +4
echo "status ${PIPESTATUS[0]}"
# A FASTA file given to "procedure" without "&" is refused with the way to read it.
echo "=== read as a command file"
printf '>a\nACGT\n>b\nACGT\n>c\nACGT\n>d\nACGT\n' >plain.fas
"$ZEM" bground "log stdout; nstates dna; proc plain.fas; zzz;" </dev/null | tail -n +3
echo "status ${PIPESTATUS[0]}"
# A matrix larger than the memory set aside at the start (16 MB): the memory grows for it, as
# for the other readers. Four sequences of 60,000 bases.
echo "=== a matrix larger than the starting memory"
awk 'BEGIN { s = ""; for (i = 0; i < 6000; ++i) s = s "ACGTACGTAC";
             for (t = 0; t < 4; ++t) print ">t" t "\n" s }' >long.fas
"$ZEM" bground "log stdout; nstates dna; proc & long.fas; zzz;" </dev/null | tail -n +3 | cut -c1-60
echo "status ${PIPESTATUS[0]}"
