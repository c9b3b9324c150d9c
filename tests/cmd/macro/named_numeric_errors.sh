# The refusals of the numeric names: each case ends the background run with status 255
# before the command after it.
cases=(
  'set 0 power[0 0];'
  'set 0 power[-8 0.5];'
  'set 0 log[0];'
  'set 0 logten[-2];'
  'set 0 exp 1;'
  'set 0 combin[5 4];'
  'set 0 combin[-1 4];'
  'set 0 getrandom[-1 4];'
  'var: v[3]; set 0 maxval[v +3];'
  'var: v[3]; set 0 sumval[v 4];'
  'var: v[3]; set 0 sumval[v +1 3];'
  'var: m[2 2]; set 0 stddev[m];'
  'var: v[3]; set 0 stddev[v 1001];'
  'set 0 stddev[(-1) 2];'
  'var: a[4] b[4]; set 0 spearman[a b 1];'
  'var: a[5] b[5]; set 0 spearman[a b 9];'
  'var: a[5] b[5]; set 0 spearman[a b (-2)];'
  'var: a[5] b[5]; set 0 spearman[a b *(-2)];'
  'var: a[5] b[5]; set 0 spearman a b;'
  'var: a[5] b[5]; set 0 spearman[a b 3 x];'
  'var: e[5]; set 0 intpol[e 1 1];'
  'set 0 isdefd xyz;'
  'set 0 isdefd[xyz;'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# Protection level 0 has no array sizes; floating point off has no interpolation.
"$ZEM" bground "log stdout; macro prot 0; macro=; var: v; set 0 varsize v; quote not reached; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log stdout; macfloat-; macro=; var: e[5]; set 0 intpol[e 1]; quote not reached; zzz;" </dev/null
echo "status $?"
# The last cell of the store may be read: V plus N reaching the number of variables is the most
# the refusal allows.
"$ZEM" bground "log stdout; macro=; var: v[3] x; set 999 4; set x stddev[v 1000]; quote 'x'; zzz;" </dev/null
echo "status $?"
