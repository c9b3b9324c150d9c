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
# Rows on lines of their own: the row that ended short or ran long is named, with the cells
# on its own line, not the row its cells ran into; a row name given twice is refused.
run "a short row on its line" 'begin data; dimensions ntax=4 nchar=2;
matrix
a 01
b 01
c 1
d 00
;end;'
run "a long row on its line" 'begin data; dimensions ntax=4 nchar=2;
matrix
a 01
b 011
c 10
d 00
;end;'
run "a row name twice" 'begin data; dimensions ntax=4 nchar=2;
matrix
a 01 b 01 c 10 a 00
;end;'
run "two matrices" "begin characters; dimensions ntax=4 nchar=2; $rows end; begin characters; $rows end;"
run "no matrix" 'begin taxa; dimensions ntax=4; taxlabels a b c d; end; begin characters; dimensions nchar=2; end;'
run "name not in taxlabels" 'begin taxa; dimensions ntax=4; taxlabels a b c e; end;
begin characters; dimensions nchar=2; matrix a 01 b 01 c 10 d 11; end;'
run "dot in first row" 'begin data; dimensions ntax=4 nchar=2; format datatype=dna; matrix a .C b AC c AC d AC; end;'
# Interleaved blocks: each row of a block as long as the block's first one, each taxon once
# in a block, no new name once all are defined, nothing after the last character.
il='begin data; dimensions ntax=4 nchar=4; format interleave;'
run "a short row in a block" "$il
matrix
a 01
b 01
c 1
d 11
;end;"
run "a long row in a block" "$il
matrix
a 01
b 011
c 10
d 11
;end;"
run "a taxon twice in a block" "$il
matrix
a 01
b 01
a 10
;end;"
run "a new name once all are defined" "$il
matrix
a 01
b 01
c 10
d 11
e 11
;end;"
run "cells past the last character" "$il
matrix
a 01
b 01
c 10
d 11
a 0110
;end;"
run "blocks ending before the last character" "$il
matrix
a 0
b 0
c 1
d 1
a 1
b 1
c 0
d 1
;end;
begin zem;
blocks;"
rm -f _case.nex
