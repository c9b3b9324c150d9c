# Forms of the C-script core in one ZEM session: arrays declared without a size take the size
# of what is assigned to them (a string with its NUL, or an array of the same elements) in a
# frame, a static and a global, and are bounded by it; sizeof measures the struct of an array
# of structs; a goto at the top level seeks its label in the statements after its own; a
# double is a null pointer only when it is 0; a bracketed declarator is refused; and "long"
# and "short" take the words C lets follow them ("long long", a trailing "int"); a macro's
# body ends with its line (reading it never runs on into the next); an operator that cannot
# stand before a value is refused as such; a typedef inside a function belongs to its block;
# a null pointer moved in place by "+=" is refused with its own message; an array of a struct
# that is only declared is refused as the struct itself is; "delete" takes a name away when
# it runs, not in a branch that never does; the integer result of an operator is an int (of
# the whole 64-bit value), while an integer constant is a long.
export LC_ALL=C
. ./_cases.sh
run unsized_local.c 'void main() { char s[]; char *q = "hello"; char t[] = q;
  printf("%d %d\n", sizeof(s), sizeof(t));
  s = "abc"; printf("%d %s\n", sizeof(s), s);
  s = "longer text"; printf("%d %s %c\n", sizeof(s), s, s[7]);
  s = "ab"; printf("%d %s %s\n", sizeof(s), s, t);
  printf("%c\n", s[3]); }'
run unsized_global.c 'char g[]; int n[]; int b[3] = {1, 2, 3};
void f(int k) { static char st[]; if (k) st = "static"; printf("%s %d\n", st, sizeof(st)); }
void main() { char buf[8]; int c[]; int i;
  g = "abc"; printf("%d %s\n", sizeof(g), g); f(1); f(0);
  n = b; b[0] = 9; c = n; printf("%d %d %d %d\n", sizeof(n), n[0], sizeof(c), c[2]);
  for (i = 0; i < 40; i++) { g = g; n = b; }
  buf[0] = 65; buf[1] = 0; g = buf; printf("%d %s\n", sizeof(g), g); }'
run unsized_empty.c 'void main() { char s[]; printf("%d\n", sizeof(s)); s[0] = 1; }'
run unsized_type.c 'void main() { int a[]; a = "x"; }'
run struct_arrays.c 'struct P { int a; double b; }; union U { char c; double d; };
struct P arr[3]; struct P m[2][3]; union U u[3]; struct P *p;
void main() { printf("%d %d %d %d %d\n", sizeof(arr), sizeof(arr[0]), sizeof(p), sizeof(m), sizeof(u)); }'
run goto_top.c 'int x = 1; goto done; x = 2; printf("skipped\n");
done: printf("x=%d\n", x);
goto inner; printf("skipped\n"); { printf("skipped too\n"); inner: printf("in a block\n"); } printf("after\n");
void main() { }'
run goto_missing.c 'int x = 1; goto nowhere; printf("skipped\n"); void main() { }'
run goto_back.c 'back: printf("once\n"); goto back; void main() { }'
run double_pointer.c 'void main() { double d; char *p = d; printf("null %d\n", p == 0); d = 0.5; p = d; }'
run pointer_array.c 'int a[3]; void main() { int (*fp)[3]; }'
run width_words.c 'long long a = 3000000000 * 3; unsigned long int b = -1; short int c = 70000;
long int d = 5; unsigned short int e = 65537; signed long long f = -2;
void main() { printf("%ld %lu %d %ld %d %ld %d %d %ld\n", a, b, c, d, e, f, sizeof(long long),
  sizeof(short int), (long int)2.5); }'
run width_order.c 'long short x;'
run macro_empty.c '#define E
int a; a = E; printf("%d\n", a);'
run macro_open.c '#define TWO 1 +
int a; a = TWO 1;'
run macro_forms.c '#define N 3
#define ADD(a,b) a+b*N
#if N
printf("%d %g\n", N * 2, ADD(1,2));
#endif
void main() { }'
run operator.c 'int a[2]; void main() { a[0] = / 3; }'
run local_typedef.c 'typedef long L;
void f() { typedef int T; T x = 1; printf("%d %d\n", x, sizeof(T)); }
void g() { typedef double T; T y = 1.5; int L = 3;
  { typedef char T; T c = 65; printf("%c %d %d ", c, sizeof(T), L); }
  printf("%g %d\n", y, sizeof(T)); }
void main() { L z = 4; f(); g(); f(); printf("%d\n", sizeof(z)); }'
run local_typedef_twice.c 'void f() { typedef int T; int T; } void main() { f(); }'
run null_moved.c 'void main() { int *p = 0; p += 1; }'
run undefined_rows.c 'struct S *p; struct S arr[2][3];'
run delete.c 'int x = 1; void f(int k) { if (k) delete x; } void g() { printf("%d\n", x); }
void main() { f(0); g(); f(1); f(1); }'
run operator_int.c 'void main() { int a = 1; char c = 2; long b = 3000000000; int *p = &a;
  printf("%d %d %d %d %d %d %ld\n", sizeof 1, sizeof(a + a), sizeof(-c), sizeof(a == a),
    sizeof(p - p), sizeof(~c), b * 2 + 0); }'
run_session "macro=;"
