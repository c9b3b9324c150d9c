# The refusals of the script library's tree functions and iterators, each a one-line script
# run in one ZEM session: every case sets a goto-on-error target at the next one, so an error
# unwinds to the command level ("error" below) and the session goes on. Between cases, the
# state a failed call left: tree 0 as it was given, the macro memory in use.
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library and a few arrays first) and adds its run
    printf '#include "library_x.h"\nint v[64], w[64]; char b[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
# no trees yet
run notrees 'int n = tsize(0);'
run notrees_gettree 'int n = gettree(v, -1);'
run notrees_tag 'int n = gettree(v, -2);'
case_line "=== three trees" "tread (t0 (t1 (t2 (t3 (t4 t5)))))*((t0 t1)(t2 t3)(t4 t5))*(t0 t1 t2 t3 t4 t5);"
# numbers of trees, nodes and taxa
run treeneg 'int n = anc(-1, 3);'
run treehigh 'int n = nnodes(3);'
run nonode 'int n = anc(0, 11);'
run unused_node 'int n = isanc(1, 6, 10);'
run sister4 'int n = sister(0, 4, 1, 1);'
run numclads 'double d = numclads(151);'
run ismono_taxon 'int n = ismono(1, 0, 6);'
# whole trees
run gettree_high 'int n = gettree(v, 5);'
run gettree_constraint 'int n = gettree(v, -1);'
run gettree_tag 'int n = gettree(v, -2);'
run gettree_neg 'int n = gettree(v, -3);'
run settree_root 'gettree(v, 0); v[6] = 6; settree(v);'
run settree_terminal 'gettree(v, 0); v[2] = 1; settree(v);'
run settree_node 'gettree(v, 0); v[9] = 3; settree(v);'
run settree_single 'gettree(v, 1); v[4] = 6; settree(v);'
run settree_cycle 'int i, c[] = {6, 6, 7, 8, 9, 7, 10, 8, 9, 7}; for (i = 0; i < 10; i++) v[i] = c[i]; settree(v);'
run settree_neg 'gettree(v, 0); settree(v, -1);'
run settree_high 'gettree(v, 0); settree(v, 3);'
case_line "=== a full buffer" "hold 3;"
run settree_full 'gettree(v, 0); settree(v);'
case_line "=== room again" "hold 10;"
# node lists
run downlist_terminal 'downlist(v, 0, 3);'
run uplist_terminal 'uplist(v, 0, 3);'
run uplist_include 'uplist(v, 0, 7, 2);'
run uplist_many 'uplist(v, 0, 7, 1, 0);'
run comnod_alone 'comnod(0);'
run comnod_null 'comnod(0, NULL);'
run comnod_number 'comnod(0, 7);'
run ismono_number 'ismono(1, 3);'
run many_args 'comnod(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 0, 1);'
run comnod_absent_list 'gettree(v, 1); v[5] = 0; v[4] = 6; v[6] = 9; settree(v, 2); b[5] = 1; b[1] = 1; comnod(2, b);'
run comnod_absent_node 'comnod(2, 1, 5);'
run ismono_absent 'ismono(2, 4, 5);'
run ismono_absent_list 'b[5] = 1; b[4] = 1; ismono(2, b);'
run ismono_null 'ismono(2, NULL);'
run withonly_null 'withonly(0, NULL, w);'
# arrays shorter than the lists they hold (three trees, two characters, six taxa, 11 nodes)
run treelist_short 'char s[2]; treelist(s);'
run charlist_short 'char s[1]; charlist(s);'
run taxlist_nodes 'char s[6]; printf("%d taxa\n", taxlist(s)); taxlist(s, 1);'
run comnod_short 'char s[4]; s[1] = s[2] = 1; comnod(0, s);'
run ismono_short 'char s[5]; ismono(0, s);'
# arrays shorter than the values a call would write (or read): refused before any is touched;
# an array that holds exactly the values of this call passes
run gettree_short 'int s[10]; gettree(s, 0);'
run settree_short 'int s[6]; settree(s);'
run settree_shorter 'void main() { int i, s[8]; gettree(v, 0); for (i = 0; i < 8; i++) s[i] = v[i]; settree(s, 1); }'
run settree_fits 'void main() { int i, s[7] = {6, 6, 6, 6, 6, 6, 7}; settree(s, 2); printf("%d nodes: %d\n", nnodes(2), gettree(v, 2)); }'
run grouplist_short 'int s[5]; grouplist(s, 0, 6);'
run grouplist_fits 'void main() { int s[2]; int n = grouplist(s, 1, comnod(1, 0, 1)); printf("%d: %d %d\n", n, s[0], s[1]); }'
run deslist_short 'int s[2]; deslist(s, 1, 6);'
run repspoly_short 'int s[2]; repspoly(s, 1, 6);'
run downlist_short 'int s[4]; downlist(s, 0);'
run uplist_short 'int s[3]; uplist(s, 0);'
run uplist_terminals 'int s[10]; uplist(s, 0, 6, 1);'
run withonly_list 'int s[5]; withonly(0, s, w);'
run withsome_out 'int s[10]; withsome(0, w, s);'
run combine_short 'int s[2]; int f(int k) { return 1; } void main() { combine(s, "f", 4, 2, 3); }'
run combine_perm_short 'int s[3]; int f(int k) { return 1; } void main() { combine(s, "f", 4, -1); }'
run combine_fits 'int s[2]; int f(int k) { return 1; } void main() { printf("%g\n", combine(s, "f", 4, 2)); }'
run bremlist_short 'double s[10]; bremlist(s, "");'
run freqlist_short 'int s[10]; freqlist(s, "");'
run freqdlist_short 'int s[10]; freqdlist(s, "");'
run grptogrp_short 'int s[10]; grptogrp(s, 0, 0);'
# a tree list that the trees outgrow is refused before the program is called again
run treelist_grown 'char s[3]; s[0] = 1; treelist(s); zem("tread (t0 t1 t2 t3 t4 t5);"); double x = rfdist("0 / 1");'
case_line "=== three trees again" "keep 3;"
# travtree
run travel_null 'int f(int n) { return 1; } void main() { travtree(NULL, "f", 0); }'
run travel_word 'int f(int n) { return 1; } void main() { travtree("upward", "f", 0); }'
run travel_name 'travtree("up", NULL, 0);'
run travel_long 'travtree("up", "f234567890123456789012345678901234567890123456789012345678901234", 0);'
run travel_tree 'int f(int n) { return 1; } void main() { travtree("up", "f", 4); }'
run path_none 'int f(int n) { return 1; } void main() { travtree("path", "f", 0); }'
run path_one 'int f(int n) { return 1; } void main() { travtree("path", "f", 0, 3); }'
run des_none 'int f(int n) { return 1; } void main() { travtree("des", "f", 0); }'
run below_none 'int f(int n) { return 1; } void main() { travtree("below", "f", 0); }'
run downplus_none 'int f(int n) { return 1; } void main() { travtree("down+", "f", 0); }'
run up_two 'int f(int n) { return 1; } void main() { travtree("up", "f", 0, 7, 8); }'
run travel_node 'int f(int n) { return 1; } void main() { travtree("up", "f", 0, 12); }'
run callback_undefined 'void main() { travtree("up", "nosuch", 0); }'
run callback_arguments 'int f(int a, int b) { return 1; } void main() { travtree("up", "f", 0); }'
run callback_error 'int f(int n) { int *p = 0; if (n == 8) return *p; return 1; } void main() { travtree("up", "f", 0); }'
case_line "=== the macro memory after the error" "macro;"
# combine
run combine_zero 'int f(int k) { return 1; } void main() { combine(v, "f", 0, 1); }'
run combine_name 'combine(v, NULL, 3, 1);'
run combine_error 'int f(int k) { if (v[0] == 2) return 1 / (k - 4); return 1; } void main() { combine(v, "f", 4, -1); }'
case_line "=== the macro memory after the error" "macro;"
# swaptree
run swap_type3 'int f(int c, int r, int d) { return 1; } void main() { swaptree("f", 0, 3); }'
run swap_typeneg 'int f(int c, int r, int d) { return 1; } void main() { swaptree("f", 0, -1); }'
run swap_tree 'int f(int c, int r, int d) { return 1; } void main() { swaptree("f", 3); }'
run swap_recurse 'int f(int c, int r, int d) { return swaptree("f", 0); } void main() { swaptree("f", 0); }'
run swap_error 'int k; int f(int c, int r, int d) { if (++k == 5) return 1 / (k - 5); return 1; } void main() { swaptree("f", 0, 2); }'
run tree0 'void main() { int i, n = gettree(v, 0); for (i = 0; i < n; i++) printf(" %d", v[i]); printf(" (tree 0)\n"); }'
case_line "=== the macro memory after the error" "macro;"
run swap_trees 'int k; int f(int c, int r, int d) { if (++k == 3) settree(v); return 1; } void main() { gettree(v, 1); swaptree("f", 0); }'
run swap_macro_off 'int k; int f(int c, int r, int d) { if (++k == 4) zem("macro-; macro=;"); return 1; } void main() { swaptree("f", 0, 2); }'
run tree0_after_macro_off 'void main() { int i, n = gettree(v, 0); for (i = 0; i < n; i++) printf(" %d", v[i]); printf(" (tree 0)\n"); }'
run travtree_macro_off 'int f(int n) { if (n == 7) zem("macro-; macro=;"); return 1; } void main() { travtree("up+", "f", 0); }'
run combine_macro_off 'int f(int k) { if (v[0] == 1) zem("macro-; macro=;"); return 1; } void main() { combine(v, "f", 3, -1); }'
run tree0_again 'void main() { int i, n = gettree(v, 0); for (i = 0; i < n; i++) printf(" %d", v[i]); printf(" (tree 0)\n"); }'
run_session "macro=; proc _six.dat;"
