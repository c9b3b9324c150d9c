# Jackknifing is refused for data with character complexes, also when a score taken by a macro
# has just left the packing without them (the refusal must not depend on what ran before);
# symmetric resampling runs and leaves the weights as they were (a tree scores the same).
links="xlinks=3; vodu=3; proc $CMD_TESTS/links/_directional_uninformative.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; macro=; macfloat 5; var: a b;
    rseed 1; mult=rep 1 wagner keepall; set b score[0];"
"$ZEM" bground "log stdout; $links resample jak rep 2 [mult1=ho1;]; zzz;" </dev/null 2>/dev/null |
    grep -a -e 'deletion-only' -e 'GC values'
echo "status ${PIPESTATUS[0]}"
"$ZEM" bground "log stdout; $links tsave *_kept.tre; save; tsave/; rseed 2;
    resample sym rep 2 [mult1=ho1;]; keep 0; proc _kept.tre; set a score[0];
    quote weights back 'b' 'a'; zzz;" </dev/null 2>/dev/null |
    grep -a -e 'deletion-only' -e 'GC values' -e 'weights back'
echo "status ${PIPESTATUS[0]}"
