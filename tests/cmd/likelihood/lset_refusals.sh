# The refusals of "lset", each in a run of its own: a background run shows the message and the
# place, and ends with status 255. Settings changed before the refusal stay changed.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null
    echo "status $?"
}
# Commas on the command line of a background run part commands: lists of priors come from a file.
refuse_file() {
    echo "=== $1"
    printf '%s\n' "$1" >_priors.run
    "$ZEM" bground "log stdout; proc _morph.dat; proc _priors.run; zzz;" </dev/null
    echo "status $?"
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
refuse_file "lset sprior user 0 0.5 , 1 , 0.2;"
refuse_file "lset sprior user 1 0.7 , 0.3 0 0 , 0.5 , 0.5;"
refuse_file "lset sprior user 0.2;"
refuse_file "lset sprior user 9 0.5 , 0.5;"
refuse "lset display wide;"
refuse "lset speed 0;"
refuse "lset ldelta;"
refuse "lset bdelta 0;"
refuse "lik;"
dna="proc _dna.dat;"
refuse "$dna tread (One Two Three (Four Five Six)); lik 2;"
refuse "$dna macro=; var: x; set x lik[0 1 2;"
