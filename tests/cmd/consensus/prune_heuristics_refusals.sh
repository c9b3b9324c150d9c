# Refusals of "prunmajor", "prupdn" and "pcrprune": missing or out-of-range settings, a taxon
# both left out and protected (named in the message), group
# numbers and names, the cut-offs and separators under which group frequencies cannot form
# one tree, fewer than three taxa to score, and the option conflicts of "pcrprune". Each is a
# background run that ends with status 255 after the message.
export LC_ALL=C
for cmds in 'prunmajor 0;' \
    'JUMP prunmajor =0 0;' \
    'JUMP prunmajor [2 0;' \
    'JUMP prunmajor [0;' \
    'JUMP prunmajor 9;' \
    'JUMP prunmajor 0 / / 7 \ 7;' \
    'JUMP prunmajor 0 >32;' \
    'JUMP prupdn;' \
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
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 |101;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 [0;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 -0.7;' \
    'JUMP agroup =3 (cands) 5 6 7; prupdn 3 4 / 0.5;' \
    'JUMP pcrprune =0;' \
    'JUMP pcrprune :101;' \
    'JUMP pcrprune >0;' \
    'JUMP pcrprune [3];' \
    'JUMP pcrprune [9;' \
    'JUMP pcrprune [12];' \
    'JUMP pcrprune (most);' \
    'JUMP pcrprune (maj 40);' \
    'JUMP pcrprune (maj 60;' \
    'JUMP pcrprune & (maj);' \
    'JUMP pcrprune / Hen \ Hen;' \
    'JUMP pcrprune 0. >32;'; do
    echo "=== ${cmds#JUMP }"
    cmds=${cmds/JUMP/proc _jumper.tre;}
    "$ZEM" bground "log stdout; proc _eight.dat; collapse none; report=; $cmds zzz;" </dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing\|^WARNING\|temporary collapsing\|^Report is\|^ $\|^$'
    echo "status ${PIPESTATUS[0]}"
done
