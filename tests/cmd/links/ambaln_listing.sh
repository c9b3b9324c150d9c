# The sets block of the listing of links ("vlinks" with no option or a complex number): an
# invertible set with arising costs of base groups, homologizing costs other than 1 (0 and 2),
# a forbidden homolog, "xlinks =*" and costs between later parts; an adjacent set; a set of one
# later group made all-inapplicable (no word on invertibility); a non-invertible set with a
# forbidden homolog and a rule on a member (its rules follow under "Conditions for
# interactions", with a rule on a character outside the set). A complex holding only a set ends the listing
# without "No character links are in effect", and a complex number lists only its complex.
export LC_ALL=C
data="xread 26 5 t0 00000000000000000000000000 t1 01101010101101011010110101
t2 10100101101010010110011010 t3 11011000110101101101100111 t4 01111111000011110001111001;"
sets="xlinks == (limb) {hand} [3] 0 1 / {foot} [2] 2 3 / {wing} [2] 4 5
  = {claw} [2:hand 0:foot] 6 7 ! wing / 8 9;
xlinks =* limb; cost >> limb claw D0 2 D0 claw 0;
xlinks ==>> (seg) 10 / 11 / 12 = 13 / 14; xlinks == (tri) 15 / 16 / 17 = 18; xlinks =* tri;
xlinks ==> (nv) 19 / {other} 20 / 21 = 22 / 23 ! 0; xlinks 19:0 < 24 - >; xlinks 25:0 < 24 1 >;"
echo "=== one set, alone in its complex"
"$ZEM" bground "log stdout; xlinks=3+; $data xlinks ==> (one) 0 / 1 = 2; vlinks; zzz;" \
    </dev/null 2>&1 | sed -n '/^Summary/,$p'
echo "=== every kind of set"
"$ZEM" bground "log stdout; xlinks=3+; cost >>; $data $sets vlinks; zzz;" </dev/null 2>&1 |
    sed -n '/^Summary/,$p'
echo "=== vlinks 3"
"$ZEM" bground "log stdout; xlinks=3+; cost >>; $data $sets vlinks 3; zzz;" </dev/null 2>&1 |
    sed '1,/^Reading user-transformation/d'
