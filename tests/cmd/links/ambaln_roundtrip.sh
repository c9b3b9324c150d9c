# Links written as commands read back into the same records: two fixtures, one with every kind
# of definition (rules with and without penalties, groups, dynamic links single and double,
# a change, serial homologs with thresholds 0, 1 and 7 and a streak)
# and one with sets of ambiguous homology (named and default groups, arising and homologizing
# costs, "!" lists, a non-invertible and an adjacent set, "xlinks =*", costs between parts).
# Each fixture is defined, its "vlinks *" text saved by a log and run on the same data in a
# second run; the listings ("vlinks ;", "vlinks =" for the first, "cost >>;" for the second)
# and the written text itself must be the same in both runs. The single-level format
# ("vlinks **") of the first fixture goes through the same round trip, and so do comparisons
# between characters, which "vlinks *" can write only in that format (after a warning), and
# rules and dynamic links on the homologies of a set ("@", "@!"); last, states a character
# cannot take on becoming applicable, which only that format can write (without a warning), and
# rules given to every base character of a set at once ("<< >>").
export LC_ALL=C
data="xread 10 5 t0 0000000000 t1 0110101010 t2 1010010110 t3 1101100011 t4 0111111100;"
defs="xlinks 0:0 < 1 - > 0:1 <+2 2 0 1 >; xlinks 0:1 & 1:1 < 3 0 >; xlinks 0:0 <-3 4 1 >;
xlinks 0:1 { 5 1 & 6 0 }; xlinks 0:1 [+2 7 0 > 1 ]; xlinks 0:1 [[-1 6 1 > 0 ]];
xlinks 4 / 0 > 1 [+4 5 0 > 1 ]; xlinks * 7 8 /0; xlinks * 8 9 /1; xlinks *(1) 2 9 /7;"
compare="xlinks 0:0 < 1 - >; xlinks = 0 = 1 < 2 1 > 3 ! 4 < 5 - > ;"
sets="xlinks ==> (limb) {hand} [3] 0 1 / {foot} [2] 2 3 / {wing} [2] 4 5 = {claw} [2:hand 1:foot] 6 7 ! wing / 8 9;
xlinks =* limb; cost >> limb claw D0 2 D0 claw 0 claw D0 1;"
start="xlinks 0:0 < 1 - >; xlinks = 0 1 < 2 - ! 1 >; xlinks == 3 / 4 = 5;
xlinks = 0 0 <<ALSET0 - ! 0 >> 6 1 & 7 0 <<+2 0 1 >>;"
homology="xlinks == 0 / 1 = 2; xlinks = 2 @ 0 < 3 0 > 2 @! 1 | 0 1 < 4 0 >;
xlinks 0:1 [+2 2 @ 0 > ! 1 ]; xlinks 0:1 [[+3 2 @ 0 < 1 ]];"
sets2="xlinks ==>> {a} 0 / {ab} 1 / {b} 2 = {x} 3 ! ab / 4 ! 2; xlinks == (seg) 5 / 6 / 7 = 8 / 9;"
# Lines that reading prints in one run and not the other: the reading of costs between parts,
# the warning on low serial thresholds and the file read.
quiet() {
    grep -v -e '^Reading from' -e '^Reading user-transformation' -e '^For parsimony' \
        -e '^starting from' -e '^This is not' -e '^of the triangle' -e '^even for only'
}
roundtrip() {  # roundtrip NAME SETUP LISTINGS WRITER
    "$ZEM" bground "log stdout; xlinks=3+; cost >>; $data $2 log $1.run; $4; log/; zzz;" \
        </dev/null >/dev/null 2>&1
    # The log's first line, and the warning before the text when there is one, are no commands.
    sed -i '1,/^xlinks/{/^xlinks/!d}' "$1.run"
    echo "=== $1: $4"
    cat "$1.run"
    "$ZEM" bground "log stdout; xlinks=3+; cost >>; $data $2 $3 $4; zzz;" </dev/null 2>/dev/null \
        >"$1.first"
    "$ZEM" bground "log stdout; xlinks=3+; cost >>; $data proc $1.run; $3 $4; zzz;" </dev/null \
        2>/dev/null | quiet >"$1.second"
    quiet <"$1.first" >"$1.f"
    if cmp -s "$1.f" "$1.second"; then echo "read back the same"; else diff "$1.f" "$1.second"; fi
}
roundtrip defs "$defs" "vlinks ; vlinks =;" "vlinks *"
roundtrip single "$defs" "vlinks ; vlinks =;" "vlinks **"
roundtrip compare "$compare" "vlinks ; vlinks =;" "vlinks *"
roundtrip sets "$sets" "vlinks ; cost >>;" "vlinks *"
roundtrip sets2 "$sets2" "vlinks ; cost >>;" "vlinks *"
roundtrip homology "$homology" "vlinks ;" "vlinks *"
roundtrip start "$start" "vlinks ;" "vlinks *"
# Past 26 base groups the default names run into symbols that no name may hold: the text leaves
# them out, and reading it back gives the same text.
row() { local s=""; for _ in $(seq 28); do s+=$1; done; printf '%s' "$s"; }
data="xread 28 4 t0 $(row 0) t1 $(row 1) t2 $(row 01 | cut -c1-28) t3 $(row 0011 | cut -c1-28);"
"$ZEM" bground "log stdout; xlinks=27+; $data xlinks == $(seq -s ' / ' 0 26) = 27; log many.run;
vlinks *; log/; zzz;" </dev/null >/dev/null 2>&1
sed -i '1,/^xlinks/{/^xlinks/!d}' many.run
echo "=== 27 base groups: vlinks *"
cat many.run
"$ZEM" bground "log stdout; xlinks=27+; $data proc many.run; log again.run; vlinks *; log/; zzz;" \
    </dev/null >/dev/null 2>&1
sed -i '1,/^xlinks/{/^xlinks/!d}' again.run
if cmp -s many.run again.run; then echo "read back the same"; else diff many.run again.run; fi
