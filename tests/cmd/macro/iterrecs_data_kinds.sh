# "iterrecs" by the kind of data and weighting: under implied weighting a character has the
# same reconstructions, and the same steps, as without weighting; under auto-weighted
# optimization the command is refused. Of mixed data, a discrete character is iterated and a
# landmark configuration refused; of linked data, a character outside the complex is iterated
# and a member of the complex sent to "iternucrecs". A refusal ends the background run with
# status 255 before the command after it.
count='set n 0; set s -1;'
body="a set n 'n'+1; set s recsteps; endrecs quote 'n' reconstructions of 's' steps;"
links='xlinks=3; proc _named_links.dat; xlinks 0:1 <1 -> <2 ->;
tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));'
cases=(
  "proc _iter_seven.dat; tread (a (b (c ((d e) (f g)))));
loop 0 2 $count iterrecs 0 #1 $body stop
vodu = 3; vodu;
loop 0 2 $count iterrecs 0 #1 $body stop"
  "proc _iter_seven.dat; tread (a (b (c ((d e) (f g))))); vodu + 3; iterrecs 0 0 $body"
  "proc _named_lm.dat; $count iterrecs 0 1 $body iterrecs 0 0 $body"
  "$links $count iterrecs 0 3 $body iterrecs 0 1 $body"
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log /dev/null; macro=; var: a[20] n s; log stdout;
$c
quote not reached; zzz;" </dev/null | grep -v -e '^Log file: stdout' -e '^ $'
    echo "status ${PIPESTATUS[0]}"
done
