# A tree file cut short (a save killed, a disk that filled) is an error naming the file, not
# a success: the end of the file inside a tree drops that tree and keeps those before it, the
# end after a whole tree or after a "*" that announced one more tree is the end before the ";"
# that closes the trees, and the end inside the title's quotes is an error too (the commands
# that follow the file are never read as its title); with macros on as well. A
# whole file, a tree whose closing parentheses the ";" implies, and a file closed before any
# tree was saved in it (its title alone) still read. Run in the foreground (commands on the standard input), where an error
# ends only its command: "save" then shows the trees kept.
export LC_ALL=C
run() {
    printf "$2" >cut.tre
    echo "=== $1"
    echo "tsave *kept.tre; save; tsave/;" |
        "$ZEM" "log stdout; proc _ten_taxa.dat; $3 proc cut.tre;" 2>/dev/null |
        grep -v "^Reading from _ten\|^'ten\|^Matrix\|^Tree file\|^Closing\|^Macro"
}
whole="tread 'x'\n(A B C (D E) F G H I J)*\n(J (A B) C D E F G H I)"
run "a whole file" "$whole;\nproc-;\n"
run "the end implies the closing parentheses" "tread (A (B D;\nproc-;\n"
run "cut inside a tree" "tread 'x'\n(A B C (D E) F G H I J)*\n(J (A B) C D"
run "cut after a tree" "$whole"
run "cut after the star" "$whole*\n"
run "no tree saved" "tread 'x'\n"
run "cut inside the title" "tread 'tree(s) from ZEM, for dat"
run "cut inside a tree, with macros on" "tread 'x'\n(A B C (D E) F G H I J)*\n(J (A B" "macro=;"
