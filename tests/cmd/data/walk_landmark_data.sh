# Data commands on a matrix of two landmark configurations (four and three points) and a
# discrete character, and on continuous data: the state count of a configuration is its
# number of points; length, homoplasy and minimum conditions of character groups read a
# configuration's length and the minima of its points; a simulation leaves configurations and
# continuous characters as they were; the closing statements of "xread -*" number the
# configurations as the count line counts them; a NEXUS export refuses configurations, which
# have no cells.
"$ZEM" bground 'log stdout; proc _keep_lm.dat; runc _walk_states.c;
  rseed 1; mult=rep 1; chomo 0;
  xgroup =0 len 0 > 1.2; xgroup =1 len 0 (0.4,0.6); xgroup =2 homo 0 > 0.01;
  xgroup =3 min (0.4,0.6); xgroup =4 min > 0.9; xgroup =5 score 0 > 1.2; xgroup;
  ccode /5 2 /3 0; xread -*; lmark wts =0 1/0 1 2; xread -*;
  xread < 0 0.1 2; xread *;
  proc _continuous.dat; rseed 1; mult=rep 1; xread > 0 50 2; xread *; zzz;' </dev/null |
    grep -v "^Reading\|^Matri\|^'\|^ *$\|^Random\|^Completed\|^Total\|^WARNING\|^Re-setting\|^current"
"$ZEM" bground 'log stdout; proc _keep_lm.dat; export x.nex; zzz;' </dev/null |
    grep -v "^Reading\|^Matri\|^'\|^ $\|^\.\.\. SOME\|\^"
[ -e x.nex ] && echo "x.nex was written" || echo "no x.nex written"
true
