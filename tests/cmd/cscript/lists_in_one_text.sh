# A list lent by treelist() is read by every command of a zem() or zemlog() text: when a
# command of the text adds trees past the array's room, the commands after it read those trees
# as not listed, never past the array (the bytes after it, in the same structure, hold ones:
# trees 3 and 4 were once selected from them). When the text leaves more trees than the array
# holds, the script is refused at once, as it would be at its next call of the library. A list
# with room for every tree is read as it stands. Each script starts with no trees.
export LC_ALL=C
. ./_cases.sh
trees='tread (t0 t1 t2 t3)*(t0 t1 t2 t3)*(t0 t1 t2 t3)*(t0 t1 t2 t3)*(t0 t1 t2 t3)'
lend='struct two { char s[3]; char after[64]; } g;
void main() { int i; for (i = 0; i < 64; i++) g.after[i] = 1; g.s[1] = 1; treelist(g.s);'
case_line "=== no trees" "keep 0;"
run short_zem.c "$lend
  zem(\"$trees; tchoose;\"); printf(\"%d trees\\n\", ntrees + 1); }"
case_line "=== no trees" "keep 0;"
run short_zemlog.c "$lend
  zemlog(stdout, \"$trees; tchoose;\"); printf(\"%d trees\\n\", ntrees + 1); }"
case_line "=== no trees" "keep 0;"
run short_left.c "$lend
  zem(\"$trees;\"); printf(\"not reached\\n\"); }"
case_line "=== no trees" "keep 0;"
run roomy.c "char s[1000];
void main() { s[1] = 1; s[4] = 1; treelist(s); zem(\"$trees; tchoose;\"); }"
run_session "macro=; log /dev/null; proc _four.dat; log stdout;" | grep -v -e '^tread' -e '^ *\^'
