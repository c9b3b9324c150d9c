# The guards of C in scripts: the side of "&&" or "||" that the left value decides, and the
# branch of "?:" not chosen, are still evaluated (an increment there still counts, a call is
# not made on the decided side), but an element they name outside its array or through a null
# pointer is not touched: the guarded run goes on, reading zeros and storing nothing. The same
# element read where its value is used still stops the run.
export LC_ALL=C
. ./_cases.sh
run guards.c 'void main() {
  int v[4]; int m[2][3]; double d[2]; char *p = NULL; int *q = NULL; int i = 4; int k = 0; int n;
  v[0] = v[1] = v[2] = v[3] = 1; d[0] = 1.5; d[1] = 2.5;
  if (i < 4 && v[i]) printf("and: taken\n"); else printf("and: guarded\n");
  if (i >= 4 || v[i]) printf("or: guarded\n");
  printf("cond int %d, double %g\n", i < 4 ? v[i] : -1, i < 2 ? d[i] : -1.5);
  printf("cond chosen %d\n", i > 3 ? v[3] : v[i]);
  if (p && *p) printf("p taken\n"); else printf("null pointer guarded\n");
  if (q && q[3]) printf("q taken\n"); else printf("null index guarded\n");
  if (i < 2 && m[i][0]) printf("m taken\n"); else printf("two dimensions guarded\n");
  n = 0 && (k++, v[9] = 5);
  printf("k %d n %d v %d %d %d %d\n", k, n, v[0], v[1], v[2], v[3]);
}'
run unguarded.c 'void main() { int v[4]; int i = 4; v[0] = 0; printf("%d\n", v[i]); }'
run unguarded_null.c 'void main() { int *q = NULL; int i = 1; if (i || q[2]) printf("decided\n"); printf("%d\n", q[2]); }'
run_session "macro=;"
