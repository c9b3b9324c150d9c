# The script library's groups (taxa, characters, trees, hosts), tree comparisons through option
# texts (each beside the "tcomp" option it stands for), SPR and flip distances, supports and
# frequencies per node, and corresponding groups of two trees, on the eight taxa of _lib8.tnt
# and four trees of them; then the refusals. Each case is a script run in one ZEM session
# ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library and arrays first) and adds its run
    printf '#include "library_x.h"\nint v[64]; double d[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
list='void show(char *what, int n, int *v) { int i; printf("%s:", what); for (i = 0; i < n; i++) printf(" %d", v[i]); printf("\n"); }'
case_line "=== data, four trees and groups" \
    "proc _lib8.tnt; tread (Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Eta Theta)))))))*(Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Theta Eta)))))))*(Alpha ((Beta Gamma) (Delta (Epsilon (Zeta (Eta Theta))))))*(Alpha (Zeta (Beta (Epsilon (Gamma (Delta (Eta Theta))))))); agroup =0 (early) 0 1 2 =3 (late) 6 7; xgroup =1 (ends) 0 9; tgroup =0 (same) 0 1 =2 (odd) 3;"
# groups
run groups 'void main() { printf("isinagroup %d %d %d %d, isinxgroup %d %d, isintgroup %d %d %d, taxingp %d %d %d %d, treesingp %d %d %d, havetgp %d %d %d %d\n", isinagroup(1, "early"), isinagroup(6, "early"), isinagroup(6, NULL, 3), isinagroup(0, NULL, 5), isinxgroup(9, "ends"), isinxgroup(5, NULL, 1), isintgroup(1, "same"), isintgroup(3, "same"), isintgroup(3, NULL, 2), taxingp(0), taxingp(3), taxingp(35), taxingp(4), treesingp(0), treesingp(2), treesingp(5), havetgp("SA"), havetgp(""), havetgp("odd"), havetgp("oddity")); }'
run group_case 'int n = isinagroup(3, "Early");'
run group_null 'int n = isinagroup(3, NULL);'
run group_number 'int n = isinagroup(3, NULL, 32);'
run group_member 'int n = isintgroup(4, "same");'
run group_char 'int n = isinxgroup(-1, "ends");'
run group_host 'int n = isinhgroup(-5, NULL);'
run group_trees 'int n = treesingp(32);'
run group_long 'int n = havetgp("a_name_of_thirty_one_characters");'
# comparisons, each beside its command
run compare 'void main() { printf("rfdist %g %g %g, rrfdist %g, rfdistp %g, rrfdistp %g, grpdist %g, agrpdist %g, clusdist %g, aclusdist %g\n", rfdist("0 / 0"), rfdist("0 1 / 0 1 2"), rfdist("0 / 3"), rrfdist("0 / 3"), rfdistp("0 / 3"), rrfdistp("0 / 3"), grpdist("0 / 3"), agrpdist("0 / 3"), clusdist("0 / 3"), aclusdist("0 / 3")); printf("tripdist %g %g, osr %g %g, symcoeff %g, symcoeffp %g, discoeff %g\n", tripdist("0 / 3"), tripdist("0 / 0"), osr("0 / 3"), osr("0 / 0"), symcoeff("0 / 3"), symcoeffp("0 / 3"), discoeff("0 / 3")); }'
case_line "=== the commands" "tcomp < 0 / 3; tcomp > 0 / 3; tcomp : 0 / 3; tcomp @ 0 / 3; tcomp ( 0 / 3; tcomp | 0 / 3; tcomp == 0 / 3;"
run tripdistp 'void main() { printf("tripdistp %g\n", tripdistp("0 / 3")); }'
case_line "=== the triplet flag left set" "tcomp ( 0 / 3;"
run compare_empty 'double x = rfdist("4 / 0");'
run compare_null 'double x = rfdist(NULL);'
run dcomp 'double x = dcomp("+");'
# SPR and flip distances
run spr 'void main() { printf("sprdiff %g %g %g, sprsim %g %g\n", sprdiff(0, 0, 5, 2), sprdiff(0, 1, 5, 2), sprdiff(0, 3, 5, -2), sprsim(0, 0, 5, 2), sprsim(0, 3, 5, 2)); }'
run spr_reps 'double x = sprdiff(0, 1, 0, 5);'
run spr_passes 'double x = sprdiff(0, 1, 10, 1001);'
run spr_tree 'double x = sprsim(0, 4, 10, 1);'
run flipd 'void main() { printf("flipd %g %g %g\n", flipd(0), flipd(0, 1, 2), flipd(3, 2, 1)); }'
run flipd_one 'double x = flipd(0, 1);'
run flipd_neg 'double x = flipd(0, 1, -1);'
run flipd_many 'double x = flipd(0, 1, 2, 3);'
# supports and frequencies
run freqlist "$list"' void main() { int n = freqlist(v, "0 1 2"); show("freqlist(0 1 2)", 15, v); printf("node count %d\n", n); n = freqdlist(v, "0 1 2 3"); show("freqdlist(0 1 2 3)", 15, v); printf("node count %d; gfreq %g %g %g\n", n, gfreq(0, 8), gfreq(0, 14), gfreq(3, 13)); }'
case_line "=== the commands" "majority 0 1 2; freqdifs 0 1 2 3;"
run freqlist_cut 'int n = freqlist(v, "=40 0 1");'
run gfreq_terminal 'double x = gfreq(0, 3);'
run gfreq_none 'void main() { char none[8] = {0}; treelist(none); printf("gfreq %g\n", gfreq(0, 9)); }'
run bremlist 'void main() { int i, n = bremlist(d, "=0 !0 0"); printf("bremlist %d:", n); for (i = 0; i < 15; i++) printf(" %g", d[i]); printf("\n"); }'
case_line "=== the command" "bsupport =0 !0 0;"
run lastsibyl 'double x = lastsibyl(10);'
run lastsibyl_neg 'double x = lastsibyl(-1);'
# corresponding groups
run groups_of_two "$list"' void main() { int n; printf("eqgroup %d %d %d %d, gcomp %d %d %d %d %d, simgroup %d %d %d\n", eqgroup(0, 10, 0), eqgroup(0, 10, 3), eqgroup(0, 14, 1), eqgroup(0, 2, 3), gcomp(0, 10, 0, 10), gcomp(0, 6, 0, 7), gcomp(0, 9, 0, 12), gcomp(0, 12, 0, 9), gcomp(0, 14, 2, 10), simgroup(0, 10, 3), simgroup(0, 13, 3), simgroup(0, 14, 3)); n = splitgroup(v, 2, 9, 3, 0.1); show("splitgroup", n, v); n = splitgroup(v, 2, 9, 3, 2.0); printf("splitgroup above every similarity %d\n", n); n = grptogrp(v, 0, 0); show("grptogrp(0, 0)", n, v); n = grptogrp(v, 0, 3); show("grptogrp(0, 3)", n, v); printf("listsize %g\n", listsize); }'
run simgroup_taxonomy 'int n = simgroup(-1, 0, 0);'
run simgroup_constraint 'int n = simgroup(-2, 0, 0);'
run simgroup_tree 'int n = simgroup(-3, 0, 0);'
run eqgroup_node 'int n = eqgroup(0, 15, 1);'
# supports and stability indices on every tree of the eight taxa (last: they replace the trees)
case_line "=== all trees of the eight taxa, and their stability" "hold 11000; alltrees; collapse none; bsupport; bsupport [; rseed 1; resample sibyl replications 4 / 0 1; var: s0 s1 s9; set s0 lastsibyl[0]; set s1 lastsibyl[1]; set s9 lastsibyl[9]; quote lastsibyl[0 1 9] 's0' 's1' 's9';"
run bremlist_all 'void main() { int i, n = bremlist(d, ""); printf("absolute %d:", n); for (i = 8; i < 15; i++) printf(" %g", d[i]); n = bremlist(d, "["); printf("\nrelative %d:", n); for (i = 8; i < 15; i++) printf(" %g", d[i]); printf("\n"); }'
run lastsibyl_all 'void main() { int i; printf("lastsibyl"); for (i = 0; i < 10; i++) printf(" %g", lastsibyl(i)); printf("\n"); }'
run_session "macro=;"
