# Refusals of the NEXUS reader: each case is one small file written here; a background run
# shows the message and the place, and ends with status 255.
export LC_ALL=C
run() {
    echo "=== $1"
    printf '#NEXUS\n%s\n' "$2" >_case.nex
    "$ZEM" bground "log stdout; proc _case.nex; zzz;" </dev/null
    echo "status $?"
}
rows='matrix a 01 b 01 c 10 d 1B;'
run "three taxa" 'begin data; dimensions ntax=3 nchar=2; end;'
run "no nchar" 'begin data; dimensions ntax=4; format datatype=standard; matrix a 0 b 0 c 0 d 0; end;'
run "rna" 'begin data; dimensions ntax=4 nchar=2; format datatype=rna; end;'
run "alien symbol" "begin data; dimensions ntax=4 nchar=2; format symbols=\"01\"; $rows end;"
run "short row" 'begin data; dimensions ntax=4 nchar=2; matrix a 01 b 0 c 10 d 11; end;'
run "two matrices" "begin characters; dimensions ntax=4 nchar=2; $rows end; begin characters; $rows end;"
run "no matrix" 'begin taxa; dimensions ntax=4; taxlabels a b c d; end; begin characters; dimensions nchar=2; end;'
run "name not in taxlabels" 'begin taxa; dimensions ntax=4; taxlabels a b c e; end;
begin characters; dimensions nchar=2; matrix a 01 b 01 c 10 d 11; end;'
run "dot in first row" 'begin data; dimensions ntax=4 nchar=2; format datatype=dna; matrix a .C b AC c AC d AC; end;'
rm -f _case.nex
