# Words that are no names and no variables are refused by the operand reader; a variable
# cannot take the name of an expression.
cases=(
  'set 0 ntaxa;'
  'set 0 nta;'
  'set 0 Length[0];'
  'set 0 sofa;'
  'set 0 lmfoo;'
  'set 0 isinqgroup;'
  'var: length;'
  'var: a softhomo;'
  'var: percswap;'
  'var: ntax;'
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro=; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
