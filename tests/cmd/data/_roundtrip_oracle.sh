# Shared by roundtrip_ape.sh and roundtrip_dendropy.sh. The caller sets $oracle, the command
# that lists what the other program reads (see tests/oracle/roundtrip_*: "batch" reads jobs
# "OUT matrix FILE SCHEMA KIND [numbers]", "OUT trees FILE SCHEMA" and "OUT tags FILE SCHEMA"),
# $corpus, and $sites=yes when the oracle also counts the sites phangorn reads ("OUT sites
# FILE"). ZEM reads a data set and trees and exports them (names written after "taxname=",
# and by number with the default "taxname-"), and tags on the small data set's first tree;
# then the oracle reads every file in one run, and its reading of each exported file is
# printed or compared with its reading of the file ZEM read.
export LC_ALL=C
: >jobs.txt

job() { echo "$*" >>jobs.txt; }

# "LABEL: same" when the two listings agree, else the first differences.
same() {
    if cmp -s "$2" "$3"; then
        echo "$1: same"
    else
        echo "$1: differs"
        diff "$2" "$3" | head -6 | cut -c1-200
    fi
}

zem_run() {
    "$ZEM" bground "$1 zzz;" </dev/null >zem.log 2>&1 || { echo "ZEM failed:"; tail -5 zem.log; }
}

# A small data set with its tree file: the exported files and what the oracle should read.
small_case() {
    small_data=$1 small_trees=$2
    zem_run "proc $small_data; proc [$small_trees; taxname=; export * s.nex; export = s.tre;"
    job s_matrix.txt matrix s.nex nexus dna
    job s_trees.txt trees s.nex nexus
    job s_want.txt trees "$small_trees" newick
    job s_newick.txt trees s.tre newick
    [ "${sites:-}" = yes ] && job s_sites.txt sites s.nex
    # the default taxname-: trees by number, named by their TRANSLATE table
    zem_run "proc $small_data; proc [$small_trees; export * n.nex; export - t.nex;"
    job n_trees.txt trees n.nex nexus
    job t_trees.txt trees t.nex nexus
    # tags on terminals (a length, a number, separators alone) and inner nodes (joined
    # summaries, a label with a blank, a number), as tags only, as lengths and in NEXUS
    zem_run "proc $small_data; proc [$small_trees; taxname=; ttags *0; ttags +0 /; ttags +1 0.5;
        ttags +4 2; ttags +7 52/48; ttags +8 a b; ttags +9 0.25;
        export = < g.tre; export = > l.tre; export < g.nex;"
    job g_tre.txt tags g.tre newick
    job l_tre.txt tags l.tre newick
    job g_nex.txt tags g.nex nexus
}

small_report() {
    echo "--- $small_data: the exported matrix"
    cat s_matrix.txt
    echo "--- the exported trees"
    cat s_trees.txt
    same "NEXUS trees against $small_trees" s_want.txt s_trees.txt
    same "Newick trees against $small_trees" s_want.txt s_newick.txt
    [ -f s_sites.txt ] && echo "phangorn's read.phyDat of the exported matrix: $(cat s_sites.txt)"
    same "NEXUS trees by number (with TRANSLATE) against $small_trees" s_want.txt n_trees.txt
    same "NEXUS trees alone, by number, against $small_trees" s_want.txt t_trees.txt
    echo "--- tags written as labels and comments (export = <)"
    cat g_tre.txt
    echo "--- tags written as branch lengths where they are numbers (export = >)"
    cat l_tre.txt
    echo "--- tags in a NEXUS TREES block (export <)"
    cat g_nex.txt
}

# A corpus file read with the settings, its reference tree, and whether FASTA is exported too.
#   corpus_case N FILE SCHEMA KIND TREE FASTA SETTINGS
corpus_case() {
    local n=$1 file=$2 schema=$3 kind=$4 tree=$5 fasta=$6 settings=$7
    local reader="proc $corpus/$file;"
    [ "$schema" = fasta ] && reader="proc & $corpus/$file;"
    local fasta_cmd=""
    [ "$fasta" = fasta ] && fasta_cmd="export ! c$n.fas;"
    zem_run "$settings $reader proc [$corpus/$tree; taxname=; export * c$n.nex; export = c$n.tre; $fasta_cmd"
    if [ "$kind" = protein ]; then
        # protein data are exported as the state numbers ZEM gives the amino acids
        job c${n}_want.txt matrix "$corpus/$file" "$schema" protein numbers
        job c${n}_got.txt matrix c$n.nex nexus standard
    else
        job c${n}_want.txt matrix "$corpus/$file" "$schema" "$kind"
        job c${n}_got.txt matrix c$n.nex nexus "$kind"
    fi
    if [ "$fasta" = fasta ]; then
        job c${n}_fwant.txt matrix "$corpus/$file" "$schema" "$kind"
        job c${n}_fgot.txt matrix c$n.fas fasta "$kind"
    fi
    job c${n}_twant.txt trees "$corpus/$tree" newick
    job c${n}_tnex.txt trees c$n.nex nexus
    job c${n}_tnew.txt trees c$n.tre newick
    echo "$file $fasta" >>cases.txt
}

corpus_report() {
    local n=0
    while read -r file fasta; do
        n=$((n + 1))
        echo "$file: $(wc -l <c${n}_want.txt) taxa, $(grep -o '{' c${n}_want.txt | wc -l) polymorphic cells"
        same "  NEXUS matrix" c${n}_want.txt c${n}_got.txt
        [ "$fasta" = fasta ] && same "  FASTA matrix" c${n}_fwant.txt c${n}_fgot.txt
        same "  NEXUS trees" c${n}_twant.txt c${n}_tnex.txt
        same "  Newick trees" c${n}_twant.txt c${n}_tnew.txt
    done <cases.txt
}

# Runs every case: ZEM first, then the oracle once, then the report.
run_cases() {
    : >cases.txt
    small_case "$1" "$2"
    corpus_case 1 nexus/primates.nex nexus dna nexus/primates.phangorn_pratchet.tre fasta \
        "nstates dna; nstates gaps;"
    corpus_case 2 fasta/caenophidia_mos.chars.fasta fasta protein \
        fasta/caenophidia_mos.chars.phangorn_pratchet.tre fasta "nstates prot; nstates gaps;"
    corpus_case 3 morpho/Asher2005.nex nexus standard morpho/Asher2005.phangorn_pratchet.tre - ""
    $oracle batch <jobs.txt
    small_report
    corpus_report
}
