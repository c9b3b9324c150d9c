# The script library's functions on characters, taxa and blocks: what they answer before data
# are read, a walk over a matrix of continuous and discrete blocks (the command "change" beside
# the transformation counts), their refusals, the edit cost of sequences, and the activity of
# the characters after contmin on an internal node was refused under implied weighting.
# Each case is a script run in one ZEM session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library and two arrays first) and adds its run
    printf '#include "library_x.h"\nint v[64]; double d[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
run nodata 'void main() { printf("%d %d %d %d\n", charsingp(1), iscateg(0), taxingp(0), impwtlist(d)); }'
run nodata_char 'int n = nstates(0);'
run nodata_blockstart 'int n = blockstart(1);'
run nodata_blockend 'int n = blockend(2);'
run nodata_taxon 'int n = isactax(0);'
run nodata_editcost 'double x = editcost(0, 1, 1, 1, 1, 0, 5);'
# the tree functions that look at the data before the trees
run nodata_firstdes 'int n = firstdes(0, 0);'
run nodata_eqtrees 'int n = eqtrees(0, 0);'
run nodata_eqgroup 'int n = eqgroup(0, 0, 0);'
run nodata_settree 'int s[4]; settree(s);'
run nodata_lastsibyl 'double x = lastsibyl(0);'
case_line "=== the matrix, three trees and the settings" \
    "proc _xchars.dat; tread (t0 (t1 (t2 (t3 (t4 t5)))))*((t0 t1)(t2 t3)(t4 t5))*(t0 (t1 t2)); ccode + 3; ccode ( 4 5; costs 4 = 0/2 2; costs 5 = 0>1 2 1>0 1; ancstates 5; xgroup =0 (evens) 0 2 4 6 8 =1 (odds) 1 3;"
case_line "=== the walk" "runc _xlib_chars.c;"
case_line "=== the command \"change\" on the same options" "change 1 / 6 / 0 1;"
run char_high 'int n = nstates(9);'
run char_neg 'int n = weight(-1);'
run isinfo_two 'int n = isinfo(2, 2);'
run isinfo_neg 'int n = isinfo(2, -1);'
run isinfo_many 'int n = isinfo(2, 0, 1);'
run cost_neg 'double x = cost(3, -1, 0);'
run cost_high 'double x = cost(2, 0, 5);'
run statediff_zero 'int n = statediff(0, 1);'
run statediff_neg 'int n = statediff(4, -2, 1);'
run statediff_flag 'int n = statediff(1, 2, 2);'
run statediff_many 'int n = statediff(1, 2, 1, 1);'
run editcost_many 'double x = editcost(0, 1, 1, 1, 1, 0, 5);'
run editcost_taxon 'double x = editcost(0, 6);'
run editcost_numbers 'double x = editcost(0, 1);'
run contmin_htu 'double x = contmin(0, 7);'
run contmin_node 'double x = contmin(0, 12, 0);'
run contmin_many 'double x = contmin(0, 7, 0, 1);'
run taxinblock_high 'int n = taxinblock(0, 4);'
run taxinblock_zero 'int n = taxinblock(0, 0);'
run blocklist_taxon 'int n = blocklist(v, 6);'
run trans_options 'int n = maxtrans("1 6 0 1");'
case_line "=== implied weighting" "vodu=3;"
run contmin_refused 'void main() { contmin(0, 7, 2); }'
run activity 'void main() { int c; for (c = 0; c < 9; c++) printf("%d", isact(c)); printf(" (active characters)\n"); }'
case_line "=== sequences" "vodu-; proc _xseq.dat;"
run editcost 'void main() { printf("%g %g %g %g %g\n", editcost(0, 1), editcost(0, 2), editcost(0, 2, 1, 3, 1), editcost(0, 1, 1, 1, 1, 1), editcost(0, 3, 2, 1, 1)); }'
run_session "macro=;"
