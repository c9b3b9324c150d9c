# Extended implied weighting with landmarks and asymmetric step matrices in two weighting
# sets: the landmark swapper's estimate of a move's discrete part is not exact for the
# asymmetric characters, and a move it promised as better was applied though the tree then
# scored no better, so the swap went round the same moves for ever. A move is now taken only
# when the moved tree really scores better; the swap ends, and its best is the tree's score.
export LC_ALL=C
timeout 20 "$ZEM" bground 'log stdout; vodu=; proc _xiw_landmark_asym.dat; xvodu =;
xvodu [ 0 2 4 5; xvodu [ 1 3 6; vodu 3; lmark threads 0; hold 40; keep 0; rseed 140;
mult=rep 1 hold 2 wagner; bbreak=tbr nomulpars preproc; scores; zzz;' </dev/null >out.tmp
echo "exit status $?"
grep -v '^ *$' out.tmp | sed -n '/^Completed TBR/,$p' | grep -v '^OOpps'
