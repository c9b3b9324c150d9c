# A function declared by a prototype and defined later: a body compiled in between (here f's,
# at its first call, before g has a body) calls the definition once it is there.
export LC_ALL=C
. ./_cases.sh
run later.c 'int g(int);
int f(int k) { if (k) return g(k); return 0; }
int a = f(0);
int g(int x) { return x * 2; }
void main() { printf("%d\n", f(21)); }'
run_session "macro=;"
