# Scripts that once crashed the program, one ZEM session: each ends in a refusal that names the
# fault, and the session goes on with the next.
# - long left-leaning chains (a+b+..., comma lists, p->next->...), refused past 4,000 steps,
#   and a long else-if chain, which runs;
# - types of any depth spelled in a message, and struct definitions nested in place;
# - FILE pointers that name no open stream: made up, closed, closed twice, given to zemlog;
#   a standard stream closed; fgets() asked for more than its array holds;
# - the texts a run hands out (CSCRIPT_VERSION, strerror()) written into, run after run;
# - addresses in the first page of memory, through the evaluator and the library;
# - what a callback's statement defines or compiles for later, used after the statement went.
export LC_ALL=C
. ./_cases.sh
# The long texts are written by one awk run; their cases' lines are cut in the output.
awk 'function rep(s, n,   r) { for (r = ""; n > 0; n = int(n / 2)) { if (n % 2) r = r s; s = s s }; return r }
BEGIN {
    printf "int a = 1; int b = %sa;", rep("a+", 200000) >"sum.c"
    printf "int a = 1; int b = (%sa);", rep("a,", 200000) >"comma.c"
    printf "struct s { struct s *next; int v; }; struct s x; x.next = &x; int v = x.next%s->v;",
        rep("->next", 100000) >"arrow.c"
    printf "void main() { int a = 1; int b = %sa; printf(\"%%d\\n\", b); }", rep("a+", 3000) >"fine.c"
    printf "void main() { int a = 987; " >"elseif.c"
    for (i = 0; i < 1000; i++) printf "if (a == %d) printf(\"branch %d\\n\"); else ", i, i >"elseif.c"
    printf "printf(\"none\\n\"); }" >"elseif.c"
    printf "int %sp; double d; d = p;", rep("*", 1000000) >"stars.c"
    for (i = 0; i < 100000; i++) printf "struct s%d { int v; ", i >"nested.c"
    for (i = 0; i < 100000; i++) printf "} m%d; ", i >"nested.c"
}'
for c in "sum.c 200,000 terms" "comma.c a comma list of 200,000" "arrow.c p->next 100,000 times" \
    "fine.c 3,000 terms still run" "elseif.c an else-if chain of 1,000 branches" \
    "stars.c a pointer type of 1,000,000 steps in a message" \
    "nested.c struct definitions nested 100,000 deep"; do
    case_line "=== ${c%% *}: ${c#* }" "runc ${c%% *};"
done
run madeup.c 'FILE *g = (FILE *) 12345678; fprintf(g, "x");'
run closed.c 'FILE *f = fopen("_closed.txt", "w"); fprintf(f, "one\n"); fclose(f); fprintf(f, "two\n");'
run twice.c 'FILE *f = fopen("_twice.txt", "w"); fclose(f); fclose(f);'
run zemlog.c 'FILE *g = (FILE *) 12345678; zemlog(g, "quote hello");'
run opened.c 'void main() { char line[20]; FILE *f = fopen("_opened.txt", "w"); zemlog(f, "quote logged"); fclose(f);
  f = fopen("_opened.txt", "r"); fgets(line, 20, f); fclose(f); printf("read back: %s", line); }'
run stdclose.c 'fclose(stdout);'
run fgets_room.c 'char line[8]; FILE *f = fopen("_opened.txt", "r"); fgets(line, 20, f);'
run version.c 'void main() { char *e = strerror(2); CSCRIPT_VERSION[0] = (char) 120; e[0] = (char) 110; printf("%s %s\n", CSCRIPT_VERSION, e); }'
run again.c 'void main() { printf("%s %s\n", CSCRIPT_VERSION, strerror(2)); }'
run deref.c 'int *p = (int *) 8; int a = *p;'
run member.c 'struct s { int a; int b; }; struct s *p = (struct s *) 16; p->b = 1;'
run index.c 'int *p = (int *) 16; p[2] = 1;'
run library.c 'char *p = (char *) 8; int n = strlen(p);'
run format.c 'char *p = (char *) 8; printf("%s\n", p);'
# The statements of callbacks go once they have run, but not what must stay for the run: a
# function defined in one (called later) and the call of another iterator compiled in one
# (combine() run again later, which calls f three times).
case_line "=== seven taxa" "proc _xlib54a_seven.dat; tread (a (b (c ((d e) (f g)))));"
run callback_def.c 'double r[13]; int n; int show(double s) { n++; return 1; } int later() { return g(); }
void main() { show(0); iterrecs(r, "#ifndef g int g(){return 7;} #endif show", 0, 0);
  int i; for (i = 0; i < 20; i++) iterrecs(r, "show", 0, 0); printf("%d calls, g() %d\n", n, later()); }'
run callback_cache.c 'double r[13]; int list[64]; int calls, go;
int f(int k) { calls++; return 1; } int show(double s) { if (go) combine(list, "f", 3, 2); go = 0; return 1; }
void main() { show(0); f(0); go = 1; iterrecs(r, "show", 0, 0); calls = 0;
  iterrecs(r, "calls = calls+calls+calls+calls+calls+calls+calls, show", 0, 0);
  printf("%g: %d calls of f\n", combine(list, "f", 3, 2), calls); }'
run_session "macro=;" | cut -c1-100
# gets() fills the array it is given: a longer line is cut to the array (the rest stays in the
# input for the next call), and any line to 254 characters.
cat >gets.c <<'END'
void main() {
    char small[8], big[300];
    gets(small);
    printf("[%s]\n", small);
    gets(big);
    printf("%d [%s]\n", strlen(big), big);
    gets(big);
    printf("%d [%.10s...]\n", strlen(big), big);
    gets(big);
    printf("%d [%s]\n", strlen(big), big);
}
END
{ echo abcdefghijklmnop; printf '%0300d\n' 0; } | "$ZEM" bground "log stdout; runc gets.c; zzz;" 2>/dev/null
