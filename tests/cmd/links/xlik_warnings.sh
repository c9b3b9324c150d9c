# The warnings of complexes under likelihood, each in a ZEM process of its own, asked for twice
# to show when it is given again: comparisons under the directional model (at every packing),
# a character repeated in the logic of a complex (once, until links change; not without
# covariation), and a rate matrix with complex eigenvalues (a cycle of user costs, cheaper one
# way round: at every packing, with the probabilities from the Pade exponential and a
# dependence on rooting).
export LC_ALL=C
run() {  # run TITLE COMMANDS
    echo "=== $1"
    "$ZEM" bground "log stdout; report-; xlinks=4; $2 quit;" </dev/null 2>&1 |
        grep -v '^Matrix\|^A character can have'
}
run "comparisons under the directional model" \
    "xread 4 4 A 000- B 0110 C 1001 D 111-; lset dependence directional; xlinks = 0=1 < 3 - >; vlinks & 0; vlinks & 0; xlinks = 0=1 < 3 - >; vlinks & 0;"
run "a superordinate in two rules" \
    "xread 3 6 A 000 B 011 C 100 D 100 E 012 F 100; xlinks 0:1 < 1 0 > 0:1 < 2 0 >; vlinks & 0; vlinks & 0; xlinks 0:1 < 1 0 >; vlinks & 0; lset covary no; xlinks 0:1 < 1 0 >; vlinks & 0;"
cycle="xlinks : 0 0>0 1 0>1 = 1; xlinks : 0 0>1 1 1>0 = 1; xlinks : 0 1>0 1 0>0 = 1;"
back="xlinks : 1 1>0 0 0>0 = 2; xlinks : 1 0>1 0 1>0 = 2; xlinks : 1 0>0 0 0>1 = 2;"
run "complex eigenvalues" \
    "xread 2 4 A 00 B 01 C 10 D 10; xlinks 0:1 < 1 0 >; $cycle $back vlinks & 0; vlinks & 0; xlinks 0:1 < 1 0 >; vlinks & < 0.2; lset pade; vlinks & 0;"
