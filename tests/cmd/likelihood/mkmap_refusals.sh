# The refusals of "mkmap", each in a run of its own: a background run shows the message and
# the place, and ends with status 255.
export LC_ALL=C
refuse() {
    echo "=== $1"
    "$ZEM" bground "log stdout; proc _mk.dat; $1 zzz;" </dev/null | sed '1,/^1 trees read/d'
    echo "status ${PIPESTATUS[0]}"
}
refuse "mkmap =1.5 0;"
refuse "mkmap * \\ 0;"
refuse "mkmap \\ * 0;"
refuse "mkmap * 0 | 0 1;"
refuse "mkmap =0.5 0 0; mkmap 0 | 0 1;"
refuse "mkmap 0 | 0 1;"
refuse "mkmap 0 & 0 1 & 1 2;"
refuse "ccode ] 1; mkmap 0 1;"
refuse "mkmap \\ 0 0 / 1;"
refuse "mkmap 0 0 / 1;"
refuse "macro=; var: len[3]; mkmap 0 0 / len;"
refuse "mkmap 1;"
refuse "mkmap;"
# complexes of linked characters wait for the rate tables of the links
complexes() {
    echo "=== $1"
    "$ZEM" bground "log stdout; xlinks=3; xread 2 4 A 0- B 0- C 10 D 11 ; tread (A (B (C D))); xlinks 0:0 <1 ->; $1 zzz;" </dev/null | sed '1,/trees read/d'
    echo "status ${PIPESTATUS[0]}"
}
complexes "mkmap 0 1;"
complexes "mkmap 0 | 0 1;"
complexes "macro=; set 0 fixlik[0];"
