# Where blocks end: only at the word END or ENDBLOCK (any case) followed by ";" -- never at
# such a word inside a comment (nested ones too) or quoted text, nor at a word that merely
# starts with it; a block left open to the end of the file is an error (the file was cut).
# Each case reads the ten-taxon matrix, then the file written here, in which
# a statement placed after the block shows whether the block was left where it should be.
export LC_ALL=C
run() {
    echo "=== $1"
    printf '#NEXUS\n%s\nexclude 8;\n' "$2" >_case.nex
    "$ZEM" bground "log stdout; proc _nexus_ten.nex; proc _case.nex; zzz;" </dev/null |
        sed -n '/^Reading file _case.nex/,$p'
    echo "status ${PIPESTATUS[0]}"
}
run "an unknown block with END in comments and quotes" "begin notes;
  text taxon=1 text='the end; of it'; [ end; [ nested end; ] still a comment ] exclude 1;
  text \"endblock;\" ; ending; end
  ;
exclude 2;"
run "ENDBLOCK in capitals" 'BEGIN Sets; charset end = 1-3; ENDBLOCK; exclude 3;'
run "between blocks, a shown comment (printed with what it nests) and a quiet one" "begin sets; end; [!shown [not shown] text] [quiet] exclude 4;"
run "TREES and ASSUMPTIONS blocks end the same way" "begin trees; tree 'end;' = (1,2,(3,4)); [end;] end; exclude 5;
begin assumptions; usertype 'end' = 2 0 1 . 1 1 . ; [end;] exclude 6; end; exclude 7;"
run "a block left open to the end of the file" 'begin sets; charset x = 1-3;'
rm -f _case.nex
# A "begin zem;" block closed by "end;": the commands run, then the file is NEXUS again (a
# TREES block after it is read); with the macro language on, "end" is the macro language's own
# and the rest of the file stays commands.
zem_block() {
    printf '#NEXUS\nbegin zem;\nquote in the zem block;\nend;\nbegin trees;\ntree one = (1,(2,(3,(4,(5,(6,(7,(8,(9,10)))))))));\nend;\n' >_case.nex
    echo "=== $1"
    "$ZEM" bground "log stdout; $2 proc _nexus_ten.nex; proc _case.nex; quote after; zzz;" </dev/null |
        sed -n '/^Reading from _case.nex/,$p'
    echo "status ${PIPESTATUS[0]}"
}
zem_block "a zem block closed by end, then a TREES block" ""
zem_block "the same with macros on" "macro=;"
rm -f _case.nex
