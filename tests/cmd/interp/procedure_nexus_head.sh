# "procedure" hands a file to the NEXUS reader when "#NEXUS" is its first text after blank
# lines (CR LF ones too), white space and a UTF-8 byte-order mark. Other text before
# "#NEXUS" leaves the file to the command loop as before, whose first failure then says that
# the file is neither a command file nor a NEXUS file; a file without "#NEXUS" gets no note.
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
body='begin data;\r\ndimensions ntax=4 nchar=2;\r\nformat symbols="01";\r\nmatrix\r\nA 01\r\nB 10\r\nC 11\r\nD 00\r\n;\r\nend;\r\n'
printf "\r\n#NEXUS\r\n$body" >crlf.nex
printf "\357\273\277 \t\n\n#NEXUS\n$body" >bom.nex
printf "[a comment]\n#NEXUS\n$body" >comment.nex
printf "title\n#NEXUS\n$body" >title.nex
printf '[not nexus]\nquote x;\n' >plain.run
run 'proc crlf.nex; xread *;'
run 'proc bom.nex; xread *;'
run 'proc comment.nex;'
run 'proc title.nex;'
run 'proc plain.run;'
# With macros on, the macro reader holds the first block: the same files read the same way.
run 'macro=; proc crlf.nex; xread *;'
run 'macro=; proc bom.nex; xread *;'
