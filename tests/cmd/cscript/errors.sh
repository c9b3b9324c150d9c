# Script errors: the source line, a caret under the column, the header naming the script, line
# and column, and the message; then the cases that end a run without an error (a top-level
# return, exit()). All these cases run in one ZEM session (_cases.sh). The refusals of a stack
# size that cannot serve need a process each (the size comes from the environment).
export LC_ALL=C
. ./_cases.sh
# the scanner
run dollar.c 'int a;
	a = 1 $ 2;'
run quote.c "int c = 'ab';"
run endif.c '#endif'
run ifname.c '#if NOPE
#endif'
run comment.c '/* one
   two */ int a; /* three
*/ a = b;'
run continued.c 'int a = 1 + \
 2; printf("%d\n", a); a = c;'
run octal.c 'int a = 09;'
# statements and declarations
run semicolon.c 'int a = 1
int b;'
run golabel.c 'void f() { goto nowhere; } void main() { f(); }'
run twice.c 'int f() { return 1; } int f() { return 2; }'
run proto.c 'int f(int); int f(int x) { return x + 1; } int main() { printf("%d\n", f(1)); return 0; }'
run toomany.c 'int a[2][2] = {1, 2, 3, 4, 5};'
run outofscope.c 'int i; for (i = 0; i < 2; i++) { int inner = i; } i = inner;'
run undefined.c 'int main() { return nothing; }'
run global2.c 'int g; double g;'
run nomain.c 'printf("top level runs\n");'
run mainret.c 'double main() { return 0; }'
run args.c 'int f(int a) { return a; } void main() { f(1, 2); }'
run noreturn.c 'int f() { } void main() { f(); }'
run voidvar.c 'void v;'
run enumtag.c 'enum e x;'
run nested.c 'void main() { int f() { return 1; } }'
run parameters.c 'int f(int a,int b,int c,int d,int e,int f,int g,int h,int i,int j,int k,int l,int m,int n,int o,int p,int q) { return 0; }'
# operators and storage
run divzero.c 'int z = 0; int a = 5 / z;'
run modzero.c 'long z = 0; long a = 5 % z;'
run overflow.c 'long m = 0x8000000000000000; long a = m / -1;'
run index.c 'int a[3]; int i = 3; a[i] = 1;'
run nullstar.c 'int *p = 0; int a = *p;'
run nullarrow.c 'struct s { int x; }; struct s *p = 0; int a = p->x;'
run nullindex.c 'int *p = 0; int a = p[0];'
run nullplus.c 'int *p = 0; p = p + 1;'
run version.c 'CSCRIPT_VERSION = "v2";'
run endian.c 'LITTLE_ENDIAN = 0;'
run member.c 'struct s { int x; }; struct s v; v.y = 1;'
# structs by value: a call's result is a value, not a cell; "?:" wants one struct type
run condtypes.c 'struct a { int x; }; struct b { int x; }; struct a u; struct b v; struct a w = 1 ? u : v;'
run resultset.c 'struct a { int x; struct { int y; } in; }; struct a mk() { struct a r; return r; } void main() { mk().in.y = 2; }'
run resultaddr.c 'struct a { int x; }; struct a mk() { struct a r; return r; } void main() { int *p = &mk().x; }'
run structarg.c 'struct a { int x; }; struct b { int x; }; void f(struct a v) { } void main() { struct b w; f(w); }'
run undefret.c 'struct s; struct s *gp; struct s mk() { return *gp; } void main() { gp = malloc(8); mk(); }'
run undefarg.c 'struct s; struct s *gp; void take(struct s v) { } void main() { gp = malloc(8); take(*gp); }'
run structret.c 'struct a { int x; }; struct a mk(int k) { struct a r; if (k) return r; } void main() { mk(1); mk(0); }'
run invalid.c 'double d = 1.5; int a = d % 2;'
run strset.c 'int n = strlen(5);'
# mended faults
run scanf.c 'int a; sscanf("1 2", "%d %d", &a);'
run scanfint.c 'int a = 0; sscanf("12", "%d", a);'
run scanfmany.c 'int v[11]; sscanf("1 2 3 4 5 6 7 8 9 10 11", "%d %d %d %d %d %d %d %d %d %d %d", v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, v + 10);'
run scanften.c 'void main() { int v[10]; int n = sscanf("1 2 3 4 5 6 7 8 9 10", "%d %d %d %d %d %d %d %d %d %d", v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9); printf("%d values, the last %d\n", n, v[9]); }'
run toplevel.c 'printf("before\n"); return 4; printf("never\n");'
# a pointer compares with an integer of value 0 (NULL, a variable holding 0) on either side;
# any other integer stops the script; a refusal names a struct or an array as it was given
run nullcmp.c 'void main() { char *s = "x"; int z = 0; FILE *f = fopen("no/such/file", "r"); if (s != NULL) printf("s != NULL\n"); if (NULL == s) printf("never\n"); if (z == s) printf("never\n"); if (f == NULL) printf("no file\n"); }'
run nonzerocmp.c 'void main() { char *s = "x"; int z = 3; if (s != z) printf("never\n"); }'
run structdouble.c 'struct point { int x; int y; }; void main() { struct point p; double d; d = p; }'
run structdoublearg.c 'struct point { int x; int y; }; void f(double d) { } void main() { struct point p; f(p); }'
run arraydouble.c 'void main() { int a[10]; double d; d = a; }'
run arraypointer.c 'void main() { int a[10]; double *d; d = a; }'
# the library and tracked memory
run exit.c 'void main() { printf("leaving\n"); exit(3); printf("never\n"); }'
run abort.c 'void main() { abort(); }'
run badfree.c 'int a; free(&a);'
run doublefree.c 'char *p = malloc(4); free(p); free(p);'
run deep.c 'int f(int n) { return f(n + 1); } void main() { f(0); }'
run va.c 'int n = vprintf("x", 0);'
# files
printf '' >empty.c
case_line "=== empty.c" "runc empty.c;"
case_line "=== missing.c" "runc missing.c;"
# console text that defines main meets the empty main appended to it
printf 'runc !\nint main() { return 0; }\n!\n' >_console_main.run
case_line "=== console text defining main" "proc _console_main.run;"
printf 'runc !\nint a = 1;\n' >_console_open.run
case_line "=== console text without its \"!\" line" "proc _console_open.run;"
run_session "macro=;"
# the stack size
printf 'int f(int n) { int pad[100]; if (n == 0) return 0; return f(n - 1); } void main() { printf("%%d\\n", f(50)); }' >stack.c
for size in 100000 4000 2x -5 ""; do
    echo "=== STACKSIZE=$size"
    STACKSIZE=$size "$ZEM" bground "log stdout; runc stack.c; zzz;" </dev/null | grep -v '^bground\|^ *^ *$\|^ $\|SOME ERROR'
    echo "status ${PIPESTATUS[0]}"
done
echo "=== STACKSIZE=20000, deep recursion"
printf 'int f(int n) { int pad[100]; if (n == 0) return 0; return f(n - 1); } void main() { printf("%%d\\n", f(1000)); }' >deeper.c
STACKSIZE=20000 "$ZEM" bground "log stdout; runc deeper.c; zzz;" </dev/null | grep -v '^bground\|^ *^ *$\|^ $\|SOME ERROR'
echo "status ${PIPESTATUS[0]}"
