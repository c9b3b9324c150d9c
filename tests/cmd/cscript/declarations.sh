# C-script array bounds: a size must be a positive whole number, and the array (or a struct of
# such members) must fit the script's memory: the stack area or the heap that "mxram" allows,
# whichever is larger (4 MB here). A refused size is a script error at the declaration;
# no size may wrap around or be cut to fit.
export LC_ALL=C
. ./_cases.sh
# sizes that are no positive whole number
run negative.c 'int a[-2];'
run zero.c 'int a[0];'
run fraction.c 'int a[2.5];'
run nan.c 'double r[0.0 / 0.0];'
run local.c 'void main() { int k = 3; int a[k]; }'
# sizes past the memory, however large
run wraps.c 'double a[2305843009213693953];'
run huge.c 'double r[1e308];'
run unsigned.c 'char a[(unsigned long)-1];'
run rows.c 'int a[65536][65536];'
run typedef.c 'typedef char big[4294967296];'
run stack.c 'void main() { long big[100000000]; }'
run struct.c 'struct s { char a[3000000]; char b[3000000]; };'
run memory.c 'char g[5000000];'
# sizes that fit (a whole double is a whole number)
run fine.c 'int a[3.0]; double b[2][3]; char g[3000000];
void main() { printf("%d %d %d\n", sizeof(a), sizeof(b), sizeof(g)); }'
run_session "macro=; mxram 4;"
# the memory follows "mxram"
. ./_cases.sh
run memory.c 'char g[5000000]; void main() { printf("%d\n", sizeof(g)); }'
run_session "macro=; mxram 6;"
