# Landmark values and reports, and the expressions that prepare the optimization data, asked
# for before any data are read and again after "xwipe": the landmark expressions and "lmark"
# refuse as there are no landmarks, the others (the complexes' among them) as no data were
# read, in place of running on an empty matrix. Between the two, on a continuous, a discrete, a 2-D and a 3-D
# landmark character, "lmdims" gives each kind its dimensions and the complexes' expressions
# run (refusing a complex that does not exist). One ZEM session.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
nodata() {  # nodata WHEN: the expressions and commands without data
    local e c
    for e in 'nucmaxstate[0]' 'nuccost[0 0 0]' 'nuctostate[0 0 0]' 'nucsmatrix[0]' \
        'lmfactor[0 0]' 'lmwt[0 0]' 'lmmaxdist[0 0]' 'lmxcell[0 0]' 'lmycoord[0 0 0 0]' \
        'lmscore[0]' 'lmdims[0]' 'lmnpoints[0]'; do
        case_line "=== $1: $e" "set x $e; quote 'x';"
    done
    for c in 'lmark map;' 'lmark show;' 'lmark wts;' 'lmark usmin;'; do
        case_line "=== $1: $c" "$c"
    done
}
nodata 'before data'
setup_case "=== continuous, discrete, 2-D and 3-D characters: lmdims" "nstates 32; proc _lm_kinds.dat;" \
    "set x lmdims[0]; set y lmdims[1]; quote 'x' 'y'; set x lmdims[2]; set y lmdims[3]; quote 'x' 'y';"
case_line "=== with data: nucmaxstate[0]" "set x nucmaxstate[0]; quote 'x';"
case_line "=== with data: lmfactor[2 1]" "set x lmfactor[2 1]; quote 'x';"
case_line "=== xwipe" "xwipe;"
nodata 'after xwipe'
run_session "macro=; var: x y;" | drop_thread_note
