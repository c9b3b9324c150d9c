# A recombination refused under constraints leaves the stored trees whole. Plan: with two taxa
# inactive (the stored trees are renumbered to the packed taxa for a search and back after it)
# and a group constraint in force, four trees are stored; then "tfuse" hybridizing and "xmult"
# with hybridization meet the refusal of their first hybrid, and "tfuse" and "xmult" fusing
# under rerootings the refusal of rerootings under constraints. Each refusal ends the command
# inside a round, while the count of trees shows the round's set (hybridizations: 1000 by
# default, more than the buffer holds; fusing: the trees of the set). The error must give the
# count back before the stored trees are renumbered back: they stay whole ("tfuse" changes none
# of them, "xmult" keeps the trees of its replications), and the program goes on to the next
# command. Printed per command: the refusal, the lengths of the trees left (a tree of "tfuse"
# not as it was before is marked "*") and the exit status.
export LC_ALL=C
cp "$CMD_TESTS/search/_table16.dat" .
for search in "tfuse=hybridize;" "xmult=hybrid rep 3;" "tfuse=xroot 2;" \
    "tfuse: xroot 2; xmult=rep 3 nomultiply;"; do
    cat >case.run <<RUN
macro=; proc _table16.dat; hold 100; taxcode - 3 5; force + [1 2 4]; constrain=; rseed 1;
mult=rep 4 wagner keepall;
quote ==before; length;
label a ; goto [ case.run b ;
$search
label b ;
quote ==after; length;
RUN
    timeout 60 "$ZEM" "log stdout; proc case.run; zzz;" </dev/null 2>/dev/null >out.txt
    status=$?
    awk -v search="$search" '
        /^==before/ { t = 1; next } /^==after/ { t = 2; next }
        /^(Cannot complete|Sorry, cannot)/ && !msg { msg = $0; sub(/ +$/, "", msg) }
        t && /^ +[0-9]+ +[0-9.]+/ { for (i = 2; i <= NF; ++i) len[t, i] = $i; n[t] = NF }
        END {
            line = ""
            for (i = 2; i <= n[2]; ++i)
                line = line " " len[2, i] (search !~ /xmult/ && len[1, i] != len[2, i] ? "*" : "")
            if (search !~ /xmult/ && n[1] != n[2]) line = line " (" n[1] - 1 " trees before)"
            printf "%-40s %s\n    lengths:%s\n", search, msg, line
        }' out.txt
    echo "    exit status $status"
done
rm -f out.txt case.run _table16.dat
