# The refusals of "lset", in sessions (../_session.sh) where each error ends its case
# ("error"). Settings changed before the refusal stay changed. The cases are read from a file
# (on the command line commas would part commands). Each case first drops the data read
# before it with "nstates 16" (the default cells, unseen). Macros are on in a session, so a
# case's own "macro=;" prints nothing.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
# refuse CASE: a case without data
refuse() {
    setup_case "=== $1" "nstates 16;" "$1"
}
# refuse_file CASE [warns]: a case on the morphological data; "warns" when it gets as far as
# the warning on priors, given once a run: such a case starts a session
refuse_file() {
    if [ "${2-}" = warns ]; then
        run_setup_session "macro=; report-;"
        new_session
    fi
    setup_case "=== $1" "nstates 16;" "proc _morph.dat; $1"
}
refuse "lset foo;"
refuse "lset passes 2 2 mkv wrong;"
refuse "lset gstatespace 1;"
refuse "lset gstatespace 65;"
refuse "lset xbuffer 20;"
refuse "lset xbuffer 20 0;"
refuse "lset covary 33;"
refuse "lset covary maybe;"
refuse "lset covary 3 = 0 1;"
refuse "lset covary = ;"
refuse "lset dependence sideways;"
refuse "lset dependence directional = ;"
refuse "lset sprior bogus;"
refuse "lset sprior user 0 0.5;"
refuse_file "lset sprior user 0 0.5, 0.3;"
refuse_file "lset sprior user 0 0.5 , 1 , 0.2;" warns
refuse_file "lset sprior user 1 0.7 , 0.3 0 0 , 0.5 , 0.5;" warns
refuse_file "lset sprior user 0.2;" warns
refuse_file "lset sprior user 9 0.5 , 0.5;" warns
refuse "lset display wide;"
refuse "lset speed 0;"
refuse "lset ldelta;"
refuse "lset bdelta 0;"
refuse "lik;"
dna="proc _dna.dat;"
refuse "$dna tread (One Two Three (Four Five Six)); lik 2;"
refuse "$dna macro=; var: x; set x lik[0 1 2;"
run_setup_session "macro=; report-;"
