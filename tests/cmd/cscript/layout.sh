# Types of any depth in one ZEM session: the layout of structs and unions nested with arrays
# (offsets, sizes, rounding to the alignment), bounds of three arrays, casts that cut and
# widen, the spelling of types in reports (anonymous structs by their generated names),
# shadowing three blocks deep at the top level and in a function, and
# exit() inside a function the program calls back (the next walk runs unharmed).
export LC_ALL=C
. ./_cases.sh
run layout.c 'struct A { char c; int i; double d; };
union U { char c; double d; };
struct B { double d; char c; };
struct N { struct A a[2]; union U u; char tail; } n;
char big[3][4][5];
void main() {
  printf("%d %d %d %d\n", sizeof(struct A), sizeof(union U), sizeof(struct B), sizeof(n));
  printf("%d %d %d\n", (int)((long)&n.a[1].d - (long)&n.a[1]), (int)((long)&n.u - (long)&n),
         (int)((long)&n.tail - (long)&n));
  printf("%d %d %d\n", sizeof(big), sizeof(big[1]), sizeof(big[1][2]));
}'
run casts.c 'void main() { float f; unsigned u = -1; signed char sc = 200;
  printf("%d %u %d %d %d %ld\n", sizeof(f), u, sc, (int)(char)300, (int)(unsigned char)-1, (long)(short)70000); }'
run anonymous.c 'struct { int a; } *p; struct { int b; } q; int i = p;'
run anonymous2.c 'struct { int a; } *p; struct { int b; } q; int i = q;'
run shadow_top.c 'int x = 1; { int x = 2; { int x = 3; printf("%d ", x); } printf("%d ", x); } printf("%d\n", x); void main() { }'
run shadow_function.c 'void main() { int x = 1; { int x = 2; { int x = 3; printf("%d ", x); } printf("%d ", x); } printf("%d\n", x); }'
case_line "=== seven taxa" "proc _xlib54a_seven.dat; tread (a (b (c ((d e) (f g)))));"
run exit_callback.c 'double r[13]; int n;
int bye(double s) { n++; if (n == 2) { printf("exit in the second call\n"); exit(4); } return 1; }
void main() { iterrecs(r, "bye", 0, 0); printf("never\n"); }'
run walk_after.c 'double r[13]; int n; int q(double s) { n++; return 1; }
void main() { iterrecs(r, "q", 0, 0); printf("%d reconstructions\n", n); }'
run_session "macro=;"
