# A time limit stops "lmark usmin =!" on the first of eight points (50 apes on a 32 x 32 grid:
# that point's build and swap take well over ten seconds where a 16 x 16 grid takes about three,
# so even a machine ten times faster cannot finish it within the limit of one): the summary says
# that none of the 8 was done and names the point being searched, the search goes on no
# further, and the minima of the other points keep the values given before. Whether the stop
# came during the point's build (its minimum then stays as it was) or during its swapping (the
# swap's score becomes its minimum) depends on the machine: that one value is masked.
export LC_ALL=C
"$ZEM" bground "log stdout; mxram 500; proc $CMD_TESTS/../data/lm_apes50.dat; rseed 1;
                lmark threads 0; lmark cells 32; lmark usmin =5 0/1 =6 0/3 =7 0/7;
                timeout 1; lmark usmin =! 0; timeout 0; lmark usmin; zzz;" </dev/null |
    tail -n +5 |
    sed -e 's/^  =[0-9.]*   0\/0 /  =X   0\/0 /'
echo "status ${PIPESTATUS[0]}"
