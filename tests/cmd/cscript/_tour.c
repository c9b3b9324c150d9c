#!/usr/bin/zem runc: the first line is blanked, the line numbers stay right
/* A tour of the C-script language: constants, statements, declarations, operators,
   layouts, scopes and statics, macros and conditionals, headers. */
#include "stdio.h"
#define TEN 10
/* The body has no parentheses, so operators beside a use bind into it: ADD(1, 2) * 2 would be 1 +
   4 = 5. */
#define ADD(a, b) a + b
#define ON 1
struct point { int x; double y; char c; };
struct mix { char a; int b; double c; };
union either { char c; double d; };
typedef struct point pt;
enum colour { red, green = 10, blue };
int calls = 0;
/* Hands its argument back and counts the call, so that calls shows whether an operand was
   evaluated at all. */
int seen(int v) { calls++; return v; }
int counter() { static int k = 5; return k++; }
int other() { static int k = 100; return k++; }
pt made(int v) { pt p; calls++; p.x = v; return p; }
pt bumped(pt *p) { p->x += 100; return *p; }
long fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }
void fill(int *p, int n) { int i; for (i = 0; i < n; i++) p[i] = i * i; }
int main(int argc, char **argv) {
    int i, s;
    /* argc is not tested before argv[1] and argv[2] are read, so the script has to be run with two
       arguments. */
    printf("args %d %s %s %s\n", argc, argv[0], argv[1], argv[2]);
    /* constants */
    printf("consts %d %d %d %d %f %f %f %d\n", 0x1F, 0b101, 017, 10UL, 0.5, 1e3, 2.5e-1, 'A');
    printf("escapes [%s] %d %d\n", "a\x41\101", '\n', '\0');
    /* 64-bit integers */
    long a = 3000000000, b = 2;
    long wide = a * b;
    /* The product is 6000000000; a 32-bit int keeps only the low bits, 6000000000 - 4294967296 =
       1705032704. */
    int low = a * b;
    printf("wide %ld low %d shift %ld %d\n", wide, low, 1L << 65, -16 >> 2);
    /* Narrow types keep the low bits: 300 - 256 = 44, 200 - 256 = -56 where char is signed, 70000
       - 65536 = 4464. */
    unsigned char uc = 300;
    char sc = 200;
    short sh = 70000;
    printf("narrow %d %d %d\n", uc, sc, sh);
    printf("divide %d %d %d %d\n", 7 / 2, -7 / 2, 7 % 3, -7 % 3);
    /* doubles and conversions */
    double d = 7;
    int t = 7.9;
    printf("double %f %d %f %f %d\n", d / 2, t, 1 / 2.0, -d, (int)-3.7);
    double pd = 1.5;
    /* Standard C leaves the order of arguments open, so the second value, 1.5 or 2.5, shows the
       order in use here. */
    printf("postfix %f %f\n", pd++, pd);
    /* layouts */
    pt p;
    pt *q = &p;
    p.x = 3;
    q->y = 2.5;
    p.c = 'z';
    /* With 4-byte ints and doubles aligned to 8, point takes 4 + 4 + 8 + 1 + 7 = 24 bytes and mix
       1 + 3 + 4 + 8 = 16. */
    printf("layout %d %d %d %d %d %d\n", sizeof(struct point), sizeof(struct mix), sizeof(union either), sizeof(q), sizeof(int), sizeof(double));
    printf("members %d %f %c\n", q->x, p.y, q->c);
    int grid[2][3];
    printf("array %d %d\n", sizeof(grid), sizeof(grid[0]));
    /* initialisers */
    int three[] = {1, 2, 3};
    int sq[2][2] = {1, 2, 3, 4};
    char rows[2][4] = {"ab", "cd"};
    printf("init %d %d %d %d %s %s\n", sizeof(three), three[2], sq[1][0], sq[1][1], rows[0], rows[1]);
    int many[5];
    fill(many, 5);
    printf("fill %d %d\n", many[3], many[4]);
    /* statements */
    s = 0;
    for (i = 0; i < 10; i++) {
        switch (i) {
        /* This continue goes to the i++ of the for, not to the end of the switch. s ends at 1 +
           100 + 7 = 108. */
        case 1: continue;
        case 2: s += 100; break;
        default: s++;
        }
    }
    printf("switch %d\n", s);
    /* The matching case is entered directly even though default stands first, so s is 5 and never
       -1. */
    switch (5) { default: s = -1; case 5: s = 5; }
    printf("default first %d\n", s);
    i = 0;
    do { i += 3; } while (i < 10);
    /* The loop above leaves i at 12; it then goes to 8 and 4, where the break leaves the while. */
    while (i > 0) { i -= 4; if (i < 5) break; }
    printf("loops %d\n", i);
    goto later;
    printf("skipped\n");
later:
    printf("goto done\n");
    /* scopes and statics */
    for (i = 0; i < 3; i++) { int inner = i * 2; s = inner; }
    printf("scope %d\n", s);
    counter(); counter();
    /* The two calls before used up 5 and 6, so this gives 7; the k of other is separate and still
       100. */
    printf("static %d %d\n", counter(), other());
    printf("recursion %ld\n", fact(20));
    /* short circuits and the conditional */
    calls = 0;
    int z = 0 && seen(1);
    int y = 1 || seen(2);
    int k = 0;
    int w = 0 && k++;
    printf("short %d %d calls %d k %d\n", z, y, calls, k);
    int c = 1 ? seen(5) : seen(6);
    printf("cond %d calls %d\n", c, calls);
    /* the same with struct results: both branches run, the chosen value is copied as it is
       made, so the other branch changing its source does not show */
    calls = 0;
    z = 0 && made(1).x;
    pt sm = 1 ? made(5) : made(6);
    pt before = sm;
    /* bumped raises sm.x from 5 to 105 even though sm is the chosen branch; got keeps the 5 copied
       before that. */
    pt got = 1 ? sm : bumped(&sm);
    printf("struct cond %d calls %d got %d now %d\n", before.x, calls, got.x, sm.x);
    /* macros and conditionals */
    printf("macro %d %f\n", TEN, ADD(1, 2));
#if ON
    printf("if on\n");
#else
    printf("if off\n");
#endif
#if 0
    printf("never\n");
#ifdef TEN
    printf("nested never\n");
#endif
#else
    printf("else branch\n");
#endif
#ifndef UNDEFINED_NAME
    printf("ifndef\n");
#endif
    /* headers */
    printf("version %s %d %d\n", CSCRIPT_VERSION, LITTLE_ENDIAN, BIG_ENDIAN);
    printf("math %f %f %f %f %f %f\n", round(2.5), round(-2.5), floor(-0.5), dsin(90.0), datan(1.0), sqrt(16));
    /* Library calls do not clear errno when they succeed, so it is zeroed here to make sure that
       an EDOM comes from the sqrt below. */
    errno = 0;
    double nan = sqrt(-1.0);
    printf("sqrt(-1) %s, errno %s\n", nan == nan ? "a number" : "NaN", errno == EDOM ? "EDOM" : "not EDOM");
    printf("ctype %d %d %d %d %d\n", isblank(10), isascii(200), toascii(200), tolower(300), isalpha(-1000));
    printf("stdlib %d %d %d\n", abs(-5), atoi("12abc"), strtol("ff", NULL, 16));
    char buf[32];
    /* The fields are 5 + 1 + 4 + 1 + 1 = 12 characters, well inside buf with the closing null. */
    sprintf(buf, "%5.2f|%-4d|%s", 3.14159, 42, "x");
    printf("sprintf [%s] %d\n", buf, strlen(buf));
    printf("star [%*d] [%-*d]\n", 5, 1, 3, 2);
    printf("enum %d %d %d bool %d\n", red, green, blue, true + true);
    printf("line %d\n", LineNo());
    Test(5);
    /* tracked memory */
    int *m = malloc(10 * sizeof(int));
    m[9] = 99;
    m = realloc(m, 20 * sizeof(int));
    printf("realloc keeps %d\n", m[9]);
    free(m);
    free(NULL);
    int t1 = tagmem();
    int t2 = tagmem();
    freetag(2);
    printf("tags %d %d %d\n", t1, t2, tagmem());
    freeall();
    return 3;
}
