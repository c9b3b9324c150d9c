# The script library's landmark functions: before data (no optimization data are prepared
# then), on data without landmarks, and on a matrix whose three configurations follow a
# continuous and a discrete character (so that configuration and character numbers differ).
# Cell sizes, positions, factors, largest distances, weights and scores equal the expressions of
# the macro language for the same character, point, tree and node, and the scores those of
# "lmscore" after "scores"; the refusals of a character without configuration and of a point
# outside it (negative ones included); a configuration in a weighting set of extended implied
# weighting refused alone, one outside every set scored. Each case is a script run in one ZEM
# session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library first) and adds its run
    printf '#include "library_x.h"\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
# a script value beside the expression's: "lmxcell(2, 1)" against "lmxcell[2 1]"
same() {  # same NAME CALL...: each call C(args) is compared with C[args]
    local body="" call expr
    for call in "${@:2}"; do
        expr=${call//,/}
        expr=${expr/(/[}
        expr=${expr/)/]}
        body+="s = $call; m = xval(\"$expr\"); printf(\"%s %.6f, %s %.6f: %s\\n\", \"$call\", s, \"$expr\", m, s == m ? \"equal\" : \"DIFFER\"); "
    done
    printf '#include "library_x.h"\nvoid main() { double s, m; %s}\n' "$body" >"$1.c"
    case_line "=== $1: ${*:2}, each beside its expression" "runc $1.c;"
}
run nodata_islmark 'int n = islmark(0);'
run nodata_lmnpoints 'double x = lmnpoints(0);'
run nodata_lmscore 'double x = lmscore(0);'
run nodata_lmxcell 'double x = lmxcell(0, 0);'
run nodata_lmzcoord 'double x = lmzcoord(0, 0, 0, 0);'
case_line "=== four taxa without landmarks" "proc _four.dat; tread (t0 (t1 (t2 t3)));"
run none 'void main() { printf("islmark %d %d, lmdims %g\n", islmark(0), islmark(1), lmdims(1)); }'
run none_lmnpoints 'double x = lmnpoints(0);'
run none_lmfactor 'double x = lmfactor(0, 0);'
run none_lmwt 'double x = lmwt(0, 0);'
run none_lmxcell 'double x = lmxcell(0, 0);'
run none_lmscore 'double x = lmscore(0);'
case_line "=== two configurations in 2-D and one in 3-D after two other characters" "nstates 32; proc _xlib54b_lm.dat; scores;"
run kinds 'void main() { int c; for (c = 0; c < 5; c++) printf("char %d: islmark %d lmdims %g lmnpoints %g\n", c, islmark(c), lmdims(c), lmnpoints(c)); }'
same cells 'lmxcell(2, 1)' 'lmycell(2, 1)' 'lmzcell(2, 1)' 'lmxcell(3, 2)' 'lmycell(3, 0)' 'lmzcell(4, 1)' 'lmycell(4, 0)'
same coords 'lmxcoord(2, 1, 0, 8)' 'lmycoord(2, 1, 0, 8)' 'lmxcoord(3, 2, 0, 10)' 'lmzcoord(4, 1, 0, 9)' 'lmycoord(4, 0, 0, 2)' 'lmxcoord(4, 1, 0, 6)'
same points 'lmfactor(2, 3)' 'lmmaxdist(2, 3)' 'lmwt(2, 3)' 'lmfactor(4, 0)' 'lmmaxdist(3, 1)' 'lmwt(4, 1)'
same scores 'lmscore(0)' 'lmscore(1)' 'lmscore(0, 2)' 'lmscore(1, 3)' 'lmscore(0, 4)' 'lmscore(0, 2, 1)' 'lmscore(1, 3, 2)' 'lmscore(0, 4, 0)'
case_line "=== weights of points, and the scores again" "lmark wts =0.5 2/1; lmark wts =0 3/0; scores;"
same weighted 'lmwt(2, 1)' 'lmwt(3, 0)' 'lmwt(3, 1)' 'lmscore(0)' 'lmscore(0, 3)' 'lmscore(0, 3, 1)'
run char_high 'double x = lmdims(5);'
run char_negative 'int n = islmark(-1);'
run cell_discrete 'double x = lmxcell(1, 0);'
run cell_continuous 'double x = lmycell(0, 0);'
run cell_past 'double x = lmxcell(2, 4);'
run cell_negative 'double x = lmzcell(4, -1);'
run coord_discrete 'double x = lmxcoord(1, 0, 0, 0);'
run coord_past 'double x = lmxcoord(3, 3, 0, 0);'
run coord_negative 'double x = lmycoord(3, -1, 0, 0);'
run coord_tree 'double x = lmxcoord(2, 0, 2, 0);'
run coord_node 'double x = lmxcoord(2, 0, 0, 11);'
run coord_node_negative 'double x = lmxcoord(2, 0, 1, -1);'
run factor_continuous 'double x = lmfactor(0, 0);'
run factor_past 'double x = lmfactor(3, 3);'
run maxdist_negative 'double x = lmmaxdist(2, -1);'
run wt_char 'double x = lmwt(7, 0);'
run score_many 'double x = lmscore(0, 2, 1, 1);'
run score_tree 'double x = lmscore(2);'
run score_discrete 'double x = lmscore(0, 1);'
run score_past 'double x = lmscore(0, 4, 2);'
run score_negative 'double x = lmscore(0, 4, -1);'
case_line "=== extended implied weighting: configurations 0 and 1 in a set" "vodu = 3; proc _xlib54b_lm.dat; xvodu =; xvodu [ 2 3;"
run set_member 'double x = lmscore(0, 3);'
same outside_sets 'lmscore(0, 4)' 'lmscore(0, 4, 1)'
run_session "macro=; macfloat 6;" | drop_thread_note
