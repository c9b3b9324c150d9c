# Reading Newick tree files with "procedure [": each case writes its file and reads it after
# the five taxa (a background run ends at the first error, status 255), then lists the trees.
export LC_ALL=C
run_case() {
    printf "$2" >case.tre
    echo "=== $1"
    "$ZEM" bground "log stdout; nstates dna; proc & _newick_taxa.fas; $3 proc [ case.tre; tplot * $4; zzz;" </dev/null |
        sed -n '/^Reading from case.tre/,$p'
    echo "status ${PIPESTATUS[0]}"
}
run_case "three trees, one per line, after five" '(Homo_sapiens,Pan,(C,(D,E)));\n(1,2,(3,(4,5)));\n((1,2),3,(4,5));\n' \
    'tread (Pan (Homo_sapiens (C (D E))))*(Pan C D E Homo_sapiens)*(Pan C (D E Homo_sapiens))*(Pan C D (E Homo_sapiens))*(C (Pan D) E Homo_sapiens);' '5 6 7'
run_case "one tree" '((1,2),3,(4,5));' '' '0'
run_case "several trees on one line, quoted names" "('Homo sapiens',Pan,(C,(D,E)));((C,'Pan'),'Homo sapiens',(D,E)); ((D,C),Pan,(Homo_sapiens,E));\n" '' '0 1 2'
run_case "a rooting comment before each tree" "[&U] ('Homo sapiens',Pan,(C,(D,E)));\n[&R]\n((C,Pan),Homo_sapiens,(D,E));\n" '' '0 1'
run_case "branch lengths and labels" '((1:0.1,2:.25)[node one],3:1,(4,5)x:2);\n' '' '0'
run_case "absent taxa go to the root" '((1,2),(4,5));\n' '' '0'
run_case "taxon number out of range" '((1,2),3,(4,6));\n' '' '0'
run_case "unknown name" '((1,2),3,(4,Gorilla));\n' '' '0'
run_case "taxon repeated" '((1,2),3,(4,1));\n' '' '0'
run_case "too many closing parentheses" '((1,2),3,(4,5)));\n' '' '0'
run_case "a taxon after the root is closed" '((1,2)),3,(4,5));\n' '' '0'
run_case "node with one descendant" '(((1,2)),3,(4,5));\n' '' '0'
run_case "a comment never closed stops at the end of the file" '[&U ((1,2),3,(4,5));\n' '' '0'
