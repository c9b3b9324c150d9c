# "xvodu" run by the user's own commands inside a sectorial search: the options that change
# sets, constant weights or concavities (")", "(", "!", "/", "[" and "]") are refused there and
# the run ends at that error; switching, writing the definitions and the report are not. The
# options "[" and "]" are read from a file, since inside the brackets of "sectsch" they would
# close or open the brackets themselves. One run per case, each a few milliseconds.
export LC_ALL=C
printf 'xvodu [ 0 1 ;\nproc/;\n' >_in_list.run
printf 'xvodu ] ;\nproc/;\n' >_in_blocks.run
while IFS= read -r inner; do
    echo "=== $inner"
    "$ZEM" bground "log stdout; sectsch: recurse 1; vodu =; proc _vodu_ten.dat; rseed 1;
        mult = wagner rep 1; sectsch: minsize 5 maxsize 5 selfactor = 1;
        sectsch = [ $inner ] ; quote after the sectors; zzz;" </dev/null |
        grep -v -e "^Reading from _vodu_ten\|^'ten taxa\|^Matrix (3x10\|^1 trees read" \
            -e "^Random seed\|^Completed 1 random\|^Best score hit\|^Best score: " \
            -e "^Again reading from sectorial"
done <<'CASES'
xvodu ) ;
xvodu ( 0 / 2 ;
xvodu ( ;
xvodu ! 0 ;
xvodu / 1 0 ;
proc _in_list.run ;
proc _in_blocks.run ;
xvodu = ; xvodu * ; xvodu - ; xvodu ; mult ;
CASES
