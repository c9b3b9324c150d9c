# Refusals of the array forms of "set" and of "var &": each ends the background run with
# status 255 and leaves the arrays as they were.
setup="macro=; var: a[5] b[3] c[3] m[3 4] d[4 4] l[8] q[3 3] x[3] y[3] z[3] w[3] k[4];"
setup="$setup setarray 3 x 1 2 3; setarray 3 y 2 4 6; setarray 3 z 5 5 5; setarray 3 w 1 -1 2;"
cases=(
  'set * a *40000;'
  'set * a *(-1);'
  'set * a <= b;'
  'set * a = 5;'
  'set * a;'
  'set * a b % c;'
  'set * a b = c;'
  'set * m b + c;'
  'set ! a b;'
  'set ! m b;'
  'set ! a;'
  'set ^ l q;'
  'set ~ x : 3 q;'
  'set ~ x 3 q;'
  'set ) k 10 10;'
  'set : d d;'
  'set : k d;'
  'set : m q;'
  'var & x;'
  'var & x+1 y/3;'
  'var & x y 5;'
  'var & x y *w;'
  'var & z y;'
  'var & y z;'
  'var & x y 1;'
  'var & m y;'
  'var & x+2147483000-2147483000 y;'
  'var & x y+2147483647-2147483647;'
)
for c in "${cases[@]}"; do
    echo "== $c"
    "$ZEM" bground "log stdout; $setup log /dev/null; log stdout; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# Under protection 0 the forms need dimension records they do not have.
"$ZEM" bground "log stdout; macro prot 0; macro=; var: a b; set * a 1;" </dev/null
echo "status $?"
# Under protection 1 a row cell of a matrix may be re-set to any number: a row that would
# reach past the variables is refused by the regression and by "maketable" before a value
# is read.
for c in 'var & m[1] x;' 'var & x y *m[1];' 'maketable m[1];'; do
    echo "== $c"
    "$ZEM" bground "log stdout; macro prot 1; macro=; var: x[3] y[3] m[2 3]; setarray 3 x 1 2 3;
        setarray 3 y 2 4 7; set m[1] 998; log /dev/null; log stdout; $c quote not reached; zzz;" </dev/null
    echo "status $?"
done
# An array shown as a table with no title leaves the ";" that ends it to the command reader
# once: the next command runs as written.
"$ZEM" bground "log stdout; macro=; var: x[3]; setarray 3 x 1 2 3; log /dev/null; log stdout;
    maketable x; quote after the table; zzz;" </dev/null
echo "status $?"
