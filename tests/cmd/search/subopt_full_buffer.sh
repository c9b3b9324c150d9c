# With suboptimal trees kept and the buffer full, a cycle that finds a better tree gives it the
# slot of the worst stored tree: after "drift" and "ratchet" the saved range starts at the best
# score, and every stored tree's length lies within that range with the best among them.
export LC_ALL=C
"$ZEM" bground 'log stdout; proc _xss100.dat;
  rseed 4; hold 100; subopt 3x0.5; mult=rep 1 hold 1 wag; hold 3; drift=iter 15; length;
  rseed 1; hold 100; keep 0; mult=rep 1 hold 1 wag; hold 3; ratchet=iter 15; length;
  zzz;' </dev/null >session.out
echo "status $?"
awk '/^Saved [0-9]+ trees of score/ {
         print
         split($6, r, "[-.]"); lo = r[1] + 0; hi = r[2] + 0; want = 1; seen = 0; next
     }
     # the column numbers first, then the row of lengths
     want && /^ +0( +[0-9]+)+ *$/ && ++seen == 2 {
         best = 1e9; bad = 0
         for (i = 2; i <= NF; ++i) {
             if ($i < lo || $i > hi) bad = 1
             if ($i < best) best = $i
         }
         print "  lengths:" substr($0, index($0, " 0 ") + 2)
         print "  lengths " (bad ? "outside" : "within") " the range, best " \
               (best == lo ? "kept" : "lost")
         want = 0
     }' session.out
# The same for "mult": a replication whose swap finds a better tree after the buffer has filled
# (the tree being swapped is not stored) keeps it in place of the worst stored tree.
"$ZEM" bground 'log stdout; proc _xss100.dat;
  rseed 1; hold 3; subopt 3x0.5; mult=rep 2 hold 3; length;
  zzz;' </dev/null >session.out
echo "status $?"
awk '/^Best score \(TBR\):/ { best = $4 + 0; print; want = 1; seen = 0; next }
     want && /^ +0( +[0-9]+)+ *$/ && ++seen == 2 {
         low = 1e9
         for (i = 2; i <= NF; ++i) if ($i < low) low = $i
         print "  lengths:" substr($0, index($0, " 0 ") + 2)
         print "  best score " (low == best ? "kept" : "lost")
         want = 0
     }' session.out
