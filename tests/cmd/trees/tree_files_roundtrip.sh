# Trees written and read back are the trees written, by kinds of trees: binary trees of a search
# and a polytomy, the same with two taxa inactive, two trees pruned of two taxa, and names that
# cannot be written as they are (written as numbers). A compact file holds only complete trees:
# it joins the taxa absent from a tree (pruned away, or inactive in the search that found it) to
# its base, so those trees read back otherwise from it. Each set is saved as parenthetical
# trees (names, then numbers) and as a compact file; each file is read back into an empty buffer
# and saved again as parenthetical trees with names: all three must equal the first file.
export LC_ALL=C
cp "$CMD_TESTS/search/_longrich2010.nex" .
cat >odd.dat <<'DATA'
xread
4 7
Homo_sapiens 0011
Pan_(troglodytes) 0101
Gorilla_g. 0110
X's 1100
a.b 1010
N1 1111
N2 0000
;
DATA
trees="rseed 1; mult=rep 3 hold 4; tread (0 1 2 (3 4 5 6 7 8 (9 10 11 (12 13 14 15 16 17 18 19))));"
kinds=(
"search, polytomy|proc _longrich2010.nex; hold 100; $trees"
"inactive taxa|proc _longrich2010.nex; hold 100; taxcode - 3 12; $trees"
"pruned|proc _longrich2010.nex; hold 100; $trees pruntax 0 6 / 5 6;"
"odd names|proc odd.dat; hold 100; rseed 1; mult=rep 2 hold 5; tread (0 1 (2 3) (4 5 6));"
)
for k in "${kinds[@]}"; do
    rm -f names.tre nums.tre c.ctf back*.tre
    "$ZEM" bground "log stdout; ${k#*|} collapse none; taxname=; tsave *names.tre; save; tsave/;
        taxname-; tsave *nums.tre; save; tsave/; tsave c.ctf; save; tsave/; taxname=;
        keep 0; proc names.tre; tsave *back1.tre; save; tsave/;
        keep 0; proc nums.tre; tsave *back2.tre; save; tsave/;
        keep 0; shortread c.ctf; tsave *back3.tre; save; tsave/; zzz;" </dev/null >session.out 2>&1
    n=$(grep -c '[*;]$' names.tre)
    same=0
    for b in back1.tre back2.tre back3.tre; do cmp -s names.tre "$b" && same=$((same + 1)); done
    echo "${k%%|*}: $n trees, $same of 3 read back the same"
done
rm -f _longrich2010.nex odd.dat names.tre nums.tre c.ctf back*.tre session.out
