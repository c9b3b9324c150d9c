# Shared by roundtrip_ape.sh and roundtrip_dendropy.sh: one table of the files "export"
# writes, each read back by another program. The caller sets $oracle, the command that lists
# what the other program reads (see tests/oracle/roundtrip_*: "batch" reads jobs "OUT matrix
# FILE SCHEMA KIND [numbers]", "OUT trees FILE SCHEMA [NAMES]" and "OUT tags FILE SCHEMA
# [NAMES]"), $corpus, and $sites=yes when the oracle also counts the sites phangorn reads
# ("OUT sites FILE"). The forms:
#   NEXUS data and trees, by name ("taxname=") and by number with TRANSLATE ("taxname-")
#   NEXUS trees alone; plain Newick by name and by number (the numbers named from the data)
#   FASTA of DNA, protein and morphology (polymorphic cells there written "?")
#   tags: as labels, comments and lengths on a small tree; the branch lengths and supports of
#   a RAxML tree, and the supports of a MrBayes consensus, in every tree form
# ZEM reads a data set and trees and exports them; then the oracle reads every file in one run,
# and its reading of each exported file is printed or compared with its reading of the file
# ZEM read.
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
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null >zem.log 2>&1 ||
        { echo "ZEM failed:"; tail -5 zem.log; }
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
    # plain Newick by number: the log says how to write names; the numbers are named from the
    # data (the names of a FASTA export, in order)
    zem_run "proc $small_data; proc [$small_trees; export = nn.tre; taxname=; export ! names.fas;"
    grep '^Taxa written as numbers' zem.log >nn_note.txt
    grep '^>' names.fas | cut -c2- >names.txt
    job nn_trees.txt trees nn.tre newick names.txt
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
    same "Newick trees by number against $small_trees" s_want.txt nn_trees.txt
    echo "the log of the Newick export by number: $(cat nn_note.txt)"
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
    grep -o '^[0-9]* polymorphic cells* can.t be written in FASTA' zem.log >c${n}_note.txt
    echo "$file $fasta $kind" >>cases.txt
}

# A tree file read with a data set: the tags (labels and branch lengths) the oracle reads from
# it, and from every form ZEM writes them back in: the tag tree in NEXUS and in Newick, by name
# and by number; with "lengths", also the stored tree that carries them, in NEXUS data and trees
# files (by name, and by number with TRANSLATE) and in Newick.
#   tags_case N FASTA TREES lengths|supports
tags_case() {
    local n=$1 data=$2 tree=$3 forms=$4 schema=newick reader="proc [$corpus/$3;"
    case $tree in *.nex) schema=nexus reader="proc $corpus/$tree;" ;; esac
    local cmds="nstates dna; proc & $corpus/$data; $reader taxname=; export < g$n.nex;
        export = < g$n.tre; export ! g$n.fas; taxname-; export = < gn$n.tre;"
    [ "$forms" = lengths ] &&
        cmds="$cmds export * gn$n.nex; taxname=; export * ga$n.nex; export = ga$n.tre;"
    zem_run "$cmds"
    grep '^>' g$n.fas | cut -c2- >g$n.names
    job g${n}_want.txt tags "$corpus/$tree" $schema
    {
        echo "g$n.nex nexus - tag tree, NEXUS (export <)"
        echo "g$n.tre newick - tag tree, Newick (export = <)"
        echo "gn$n.tre newick g$n.names tag tree, Newick by number (export = <)"
        if [ "$forms" = lengths ]; then
            echo "ga$n.nex nexus - data and trees, NEXUS (export *)"
            echo "gn$n.nex nexus - data and trees, NEXUS by number (export *)"
            echo "ga$n.tre newick - trees, Newick (export =)"
        fi
    } >g$n.forms
    local k=0
    while read -r file form names label; do
        k=$((k + 1))
        if [ "$names" = - ]; then
            job g${n}_$k.txt tags $file $form
        else
            job g${n}_$k.txt tags $file $form $names
        fi
    done <g$n.forms
    echo "$n $tree" >>tag_cases.txt
}

tags_report() {
    while read -r n tree; do
        awk -F' [|] ' -v t="$tree" 'NF == 3 { n++; l += $2 != "-"; e += $3 != "-" }
            END { printf "%s: %i nodes, %i labels, %i lengths\n", t, n, l, e }' g${n}_want.txt
        local k=0
        while read -r file form names label; do
            k=$((k + 1))
            same "  $label" g${n}_want.txt g${n}_$k.txt
        done <g$n.forms
    done <tag_cases.txt
}

corpus_report() {
    local n=0
    while read -r file fasta kind; do
        n=$((n + 1))
        echo "$file: $(wc -l <c${n}_want.txt) taxa, $(grep -o '{' c${n}_want.txt | wc -l) polymorphic cells"
        same "  NEXUS matrix" c${n}_want.txt c${n}_got.txt
        if [ "$fasta" = fasta ] && [ "$kind" = standard ]; then
            # FASTA has no polymorphisms: ZEM writes them "?" and says how many
            sed 's/{[^}]*}/?/g' c${n}_fwant.txt >c${n}_fmasked.txt
            same "  FASTA matrix, polymorphic cells as \"?\"" c${n}_fmasked.txt c${n}_fgot.txt
            echo "  ZEM's warning: $(cat c${n}_note.txt)"
        elif [ "$fasta" = fasta ]; then
            same "  FASTA matrix" c${n}_fwant.txt c${n}_fgot.txt
        fi
        same "  NEXUS trees" c${n}_twant.txt c${n}_tnex.txt
        same "  Newick trees" c${n}_twant.txt c${n}_tnew.txt
    done <cases.txt
}

# Runs every case: ZEM first, then the oracle once, then the report.
run_cases() {
    : >cases.txt
    : >tag_cases.txt
    small_case "$1" "$2"
    corpus_case 1 nexus/primates.nex nexus dna nexus/primates.phangorn_pratchet.tre fasta \
        "nstates dna; nstates gaps;"
    corpus_case 2 fasta/caenophidia_mos.chars.fasta fasta protein \
        fasta/caenophidia_mos.chars.phangorn_pratchet.tre fasta "nstates prot; nstates gaps;"
    corpus_case 3 morpho/Asher2005.nex nexus standard morpho/Asher2005.phangorn_pratchet.tre - ""
    corpus_case 4 morpho/Sansom2010.nex nexus standard morpho/Sansom2010.phangorn_pratchet.tre \
        fasta ""
    tags_case 1 fasta/woodmouse.fasta newick/RAxML_bipartitions.woodmouse.tre lengths
    tags_case 2 fasta/woodmouse.fasta newick/woodmouse.mrbayes.con.nex supports
    $oracle batch <jobs.txt
    small_report
    corpus_report
    tags_report
}
