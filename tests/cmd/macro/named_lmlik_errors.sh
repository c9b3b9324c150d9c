# The refusals of the landmark, likelihood, complex and matrix-exponential names, and of the
# landmarks of "$state": each case ends the background run with status 255 before the command
# after it. The point values refuse a character of no configuration and a landmark beyond its
# points with the words of "lmscore". A landmark character of a weighting set has no score of
# its own; the score of all configurations is still given.
links='xlinks=3; proc _named_links.dat; xlinks 0:1 <1 -> <2 ->;'
# The same complex, with rules every terminal keeps.
kept='xlinks=3; proc _named_links.dat; xlinks 0:0 <1 -> <2 ->;'
cases=(
  'macro-; macro prot 0; macro=; var: q[2 2] p[2 2]; set p matexp[q];'
  'var: v[4] p[2 2]; set p matexp[v];'
  'var: q[2 2] p[3 3]; set p matexp[q];'
  'var: q[2 3] p[2 3]; set p matexp[q];'
  'var: q[2 2] p[2 2]; set p matexp[q 1;'
  'var: x; set x matexp[-1];'
  'var: x; set x islmark[0];'
  "$links var: x; set x lmdims[0];"
  "$links var: x; set x lmnpoints[0];"
  "$links var: x; set x nucsize[1];"
  "$links var: x; set x nucsize[-1];"
  "$links var: x; set x nucmember[0 3];"
  "$links var: x; set x nucmember[0 -1];"
  "$links var: x; set x nucmaxstate[0];"
  'var: q[2 3] p[2 3]; set p mateexp[q];'
  'var: x; set x lik[0];'
  'var: x; set x lmscore[0];'
  'var: x; set x lmerror[5];'
  'var: x; set x charalnreal[0];'
  "$kept var: x; set x nuchascomb[1 0 0];"
  "$kept var: x; set x nuchascomb[0 6 0];"
  'proc _named_lm.dat; var: x; set x lmfactor[1 0];'
  'proc _named_lm.dat; var: x; set x lmwt[0 3];'
  'proc _named_lm.dat; var: x; set x lmmaxdist[0 -1];'
  'proc _named_lm.dat; var: x; set x lmscore[0 1];'
  'proc _named_lm.dat; var: x; set x lmscore[0 0 3];'
  'vodu=; proc _named_lm.dat; xvodu =; xvodu [ 0 1; var: x; set x lmscore[0]; quote all configurations: '"'x'"'; set x lmscore[0 0];'
  'proc _named_lm.dat; quote $state 0 2 is a landmark; quote $state 0 3;'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
