# A file that ends inside a text it must close is an error naming the file, never a read of
# what comes after it (the commands of the file that opened it, or of the terminal): an
# "xread" title or a tree file's title whose quote never closes, a macro comment "/*" never
# closed. A Newick file or a NEXUS TREES block cut inside a tree, a NEXUS file cut inside its
# MATRIX and a NEXUS block without its END are errors too (a matrix that ends early with its
# ";" is only warned of). Each case runs in the background (the error ends the run: AFTER is
# never printed), and, for the first ones, from a parent file read at the terminal's place
# (commands on the standard input, where an error ends only its command).
export LC_ALL=C
names="xread 5 5 Homo_sapiens 00000 Pan 00011 C 00111 D 11111 E 11110 ;"
printf "%s\n" "$names" >five.dat
back() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $2 quote AFTER; zzz;" </dev/null 2>&1 |
        grep -v "^Macro\|^Reading from five\|^Matrix\|^Again reading from _"
    echo "status ${PIPESTATUS[0]}"
}
front() {
    echo "=== $1, from a parent file"
    printf "%s\nquote PARENT;\n" "$2" >_parent.run
    echo "quote AFTER;" | timeout 20 "$ZEM" "log stdout; proc _parent.run;" 2>/dev/null |
        grep -v "^Macro\|^Reading from five\|^Matrix\|^Again reading from _"
}
printf "xread 'unclosed title" >title.dat
back "an xread title not closed" "proc title.dat;"
front "an xread title not closed" "proc title.dat;"
printf "tread 'tree(s) from ZEM, for dat" >title.tre
back "a tree file's title not closed" "proc five.dat; proc title.tre;"
front "a tree file's title not closed" "proc five.dat; proc title.tre;"
printf "quote BEFORE;\n/* a comment never closed;\nquote INSIDE;\n" >comment.run
back "a macro comment not closed" "macro=; proc comment.run;"
front "a macro comment not closed" "macro=; proc comment.run;"

printf "((Homo_sapiens,Pan),C,(D,E));\n((Homo_sapiens,C),Pan" >cut.tre
back "a Newick file cut inside a tree" "proc five.dat; proc [ cut.tre; tchoose 0.;"
printf "((Homo_sapiens,Pan),C,(D,E));\n((Homo_sapiens,C),Pan,(D,E))" >cut.tre
back "a Newick file whose last tree lacks its \";\"" "proc five.dat; proc [ cut.tre;"
printf "((Homo_sapiens,Pan),C,(D,E));\n((Homo_sapiens,C),Pan,(D,E));\n" >whole.tre
back "a whole Newick file" "proc five.dat; proc [ whole.tre;"

nexus_trees="#NEXUS\nbegin trees;\n  tree one = ((Homo_sapiens,Pan),C,(D,E));\n"
printf "$nexus_trees  tree two = ((Homo_sapiens,C),Pan" >cut.nex
back "a NEXUS TREES block cut inside a tree" "proc five.dat; proc cut.nex;"
printf "$nexus_trees" >cut.nex
back "a NEXUS TREES block without END" "proc five.dat; proc cut.nex;"
printf "${nexus_trees}end;\n" >cut.nex
back "a whole NEXUS TREES block" "proc five.dat; proc cut.nex;"

head -11 _nexus_ten.nex >cut.nex
back "a NEXUS file cut inside MATRIX" "proc cut.nex;"
{ head -11 _nexus_ten.nex; printf "  ;\nend;\n"; } >short.nex
back "a NEXUS MATRIX that ends early with its \";\"" "proc short.nex;"
head -17 _nexus_ten.nex >cut.nex
back "a NEXUS DATA block without END" "proc cut.nex;"
