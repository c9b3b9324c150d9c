# The refusals of "iternucrecs": an array of the wrong shape (nodes by members, one node too
# few, one-dimensional), a complex beyond the last one, a character number beyond the data, a
# tree not stored, a sample of 0, the command abbreviated, a body never closed, and the steps of
# a member asked for once the iteration is over. Each ends the background run with status 255.
links='xlinks=3; proc _named_links.dat; xlinks 0:0 <1 -> <2 ->; tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));'
cases=(
  'var: b[11 3]; iternucrecs 0 0 b endrecs'
  'var: b[3 10]; iternucrecs 0 0 b endrecs'
  'var: b[33]; iternucrecs 0 0 b endrecs'
  'var: a[3 11]; iternucrecs 0 1 a endrecs'
  'var: a[3 11]; iternucrecs 0 6 a endrecs'
  'var: a[3 11]; iternucrecs 1 0 a endrecs'
  'var: a[3 11]; iternucrecs 0 0 \0 a endrecs'
  'var: a[3 11]; iternuc 0 0 a endrecs'
  'var: a[3 11] x; iternucrecs 0 0 a endrecs set x recsteps[0];'
)
for c in "${cases[@]}"; do
    echo "=== $c"
    "$ZEM" bground "log stdout; macro=; $links $c quote not reached; zzz;" </dev/null | tail -n +8
    echo "status ${PIPESTATUS[0]}"
done
# A body never closed: the file ends while "endrecs" is still awaited.
printf 'macro=;\n%s\nvar: a[3 11];\niternucrecs 0 0 a quote x;\n' "$links" >_unclosed.run
echo "=== a body never closed"
"$ZEM" bground "log stdout; proc _unclosed.run; quote not reached; zzz;" </dev/null | tail -n +9
echo "status ${PIPESTATUS[0]}"
