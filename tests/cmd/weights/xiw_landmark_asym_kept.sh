# Extended implied weighting with landmarks and asymmetric step matrices in two weighting
# sets: a swap that keeps the trees it meets must keep them with the scores they have. The
# discrete part of a candidate move, taken from the step counters the clip left, missed what
# rerooting the clipped subtree changes in the asymmetric characters; a move to a tree of
# 2.45857 passed for one of 2.28549, and that tree was kept (in place of the tree being
# swapped when the buffer was full) with the best score of the swap. Each search below
# reports the best score its trees have.
export LC_ALL=C
for hold in 1 10; do
  for seed in 140 1; do
    echo "hold $hold, rseed $seed"
    "$ZEM" bground "log stdout; vodu=; proc _xiw_landmark_asym.dat; xvodu =;
      xvodu [ 0 2 4 5; xvodu [ 1 3 6; vodu 3; lmark threads 0; hold $hold; keep 0;
      rseed $seed; mult=rep 1 hold 1 wagner; bbreak=tbr; scores; zzz;" </dev/null |
      grep -v '^ *$' | sed -n '/^Best score (TBR)/,$p'
  done
done
