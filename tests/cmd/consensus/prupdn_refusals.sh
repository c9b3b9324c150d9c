# Refusals of "prupdn": the source group missing, undefined, out of range or not matching any
# group name, the destination missing or equal to the source, every option with a missing or
# out-of-range value, the cut-offs and separators under which group frequencies cannot form
# one tree, a tree list that selects no tree, and fewer than three taxa to score. Each run ends
# with status 255 after the message.
source ./_prune_refusal_runs.sh
prune_refusal_runs 'JUMP prupdn;' \
    'JUMP prupdn 3 4;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 33 4;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn nosuch 4;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 cands;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 &101;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 &40;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 |40;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 :-1;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 =;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 !0;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 [0;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 -0.7;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 / 0.5;'
