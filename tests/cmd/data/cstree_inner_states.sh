# A character whose costs form a state tree is scored as one binary field per branch of the
# tree; a branch leads to a state no terminal holds too (here state 0, the centre of the tree,
# below every state present), and the fields are those of the branches that part the states
# present among the active taxa. Every score must equal the same costs scored as a step
# matrix ("cstree -"), with all taxa active and with some left out, and a search reports a
# score its tree has.
export LC_ALL=C
trees='(t00 (t10 (t12 (t11 (t09 t13)))))*(t00 (t10 (t11 (t12 (t09 t13)))))*(t00 t10 t11 t12 t09 t13)'
while IFS= read -r setup; do
    for rec in + -; do
        echo "=== $setup cstree $rec"
        "$ZEM" bground "log stdout; proc _cstree_inner.dat; cstree $rec; $setup tread $trees; scores; mult=rep 3 hold 10; best; scores; zzz;" </dev/null |
            sed -n '/trees read/,$p' | grep -v '^ *$'
    done
done <<'LIST'

taxcode - 4;
taxcode - 1 5;
LIST
