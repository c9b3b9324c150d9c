# Line ends: files saved with CR LF or with a lone CR (as old Mac programs end lines) read as
# the same files with LF ends, wherever a line end counts: the rows of a block matrix
# (numeric, continuous, landmark and DNA blocks), an interleaved NEXUS matrix, FASTA names,
# the line comments of a C-script, and the lines of a TPS landmark file. Each file is read
# with LF ends and shown; the same file with CR LF and with CR ends must show the same.
export LC_ALL=C
# ends FILE: FILE with CR LF ends (FILE.crlf) and with CR ends (FILE.cr)
ends() {
    sed 's/$/\r/' "$1" >"$1.crlf"
    tr '\n' '\r' <"$1" >"$1.cr"
}
# case LABEL FILE COMMANDS: COMMANDS name the file as @; what they show, then the same for the
# other ends (only a difference is shown)
case_() {
    ends "$2"
    echo "=== $1"
    for e in "" .crlf .cr; do
        "$ZEM" bground "log stdout; ${3//@/$2$e} zzz;" </dev/null 2>&1 |
            sed -e "s/$2$e/$2/g" >"out$e"
        echo "status ${PIPESTATUS[0]}" >>"out$e"
    done
    cat out
    for e in .crlf .cr; do
        if cmp -s out "out$e"; then
            echo "--- the same with ${e#.} ends"
        else
            echo "--- with ${e#.} ends:"
            diff out "out$e"
        fi
    done
}
cat >blocks.dat <<'EOF'
nstates 32;
xread 'blocks on their lines'
5 4
&[cont]
Alpha 1.5
Beta 2
Gamma 3-4
Delta ?
&[num]
Alpha 01
Beta 11
Gamma 10
Delta 0A
&[landmark 2d]
Alpha 0,0 1,0 0,1
Beta 0,0 1,1 0,1
Gamma 0,0 1,0 0,2
Delta 0,0 2,0 0,1
&[dna]
Alpha A
Beta C
Gamma G
Delta T
;
proc/;
EOF
case_ "native matrix in blocks" blocks.dat "proc @; xread *;"
cat >inter.nex <<'EOF'
#NEXUS
begin data;
dimensions ntax=4 nchar=3;
format datatype=standard symbols="01" interleave;
matrix
Alpha 01
Beta 01
Gamma 11
Delta 10
Alpha 0
Beta 1
Gamma 1
Delta 0
;
end;
EOF
case_ "interleaved NEXUS matrix" inter.nex "proc @; xread *;"
cat >seqs.fas <<'EOF'
>Alpha one
ACGT
>Beta
AC
GA
>Gamma
ACTT
>Delta
TCGA
EOF
case_ "FASTA sequences" seqs.fas "nstates dna; proc & @; xread *;"
cat >comment.c <<'EOF'
// a line comment
void main() {
    int x = 2; // another, before a statement on the next line
    x = x + 1;
    zem("quote the script ran to its end: %i;", x);
}
EOF
case_ "line comments of a C-script" comment.c "runc @;"
cat >wing.tps <<'EOF'
LM=3
1.0 2.0
3.5 2.0
3.0 4.25
ID=fly one
LM=3
1.1 2.1
3.4 2.0
3.0 4.5
ID=fly two
LM=3
1.2 2.0
3.5 2.2
3.1 4.2
ID=fly three
LM=3
1.0 2.2
3.6 2.1
2.9 4.3
ID=fly four
EOF
case_ "TPS landmark file" wing.tps "dmerge |conv.dat @; proc conv.dat; xread *;"
