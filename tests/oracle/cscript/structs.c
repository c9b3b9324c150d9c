/* Structs and unions passed to and returned from functions by value: nested structs, arrays
   inside structs, a struct above 256 bytes, recursion, results used in place and in "?:". */
struct point { int x; int y; };
struct box { struct point lo; struct point hi; char name[12]; };
struct big { int n; double w[40]; char tag[8]; };
union num { long i; double d; char c[8]; };
struct pair { long a; long b; };
typedef struct point pt;

struct point mkpoint(int x, int y) {
    struct point p;
    p.x = x;
    p.y = y;
    return p;
}

struct point shift(struct point p, int dx, int dy) {
    p.x += dx;
    p.y += dy;
    return p;
}

int area(struct box b) { return (b.hi.x - b.lo.x) * (b.hi.y - b.lo.y); }

/* b is the caller's struct copied, so the moved corners and the longer name show only in the
   result. Each call adds one "+"; name has room for "box" and eight of them. */
struct box grow(struct box b, int k) {
    b.lo = shift(b.lo, -k, -k);
    b.hi = shift(b.hi, k, k);
    strcat(b.name, "+");
    return b;
}

struct big fill(int n, double step) {
    struct big g;
    int i;
    g.n = n;
    for (i = 0; i < 40; i++) g.w[i] = i < n ? i * step : 0;
    strcpy(g.tag, "big");
    return g;
}

/* The write to w[0] comes after the sum and must stay in this copy: main prints g.w[0] afterwards
   and expects the 0 that fill stored. */
double total(struct big g) {
    double s = 0;
    int i;
    for (i = 0; i < g.n; i++) s += g.w[i];
    g.w[0] = 1000;
    return s;
}

struct big scale(struct big g, double f) {
    int i;
    for (i = 0; i < g.n; i++) g.w[i] *= f;
    return g;
}

/* Returns Fibonacci numbers n and n+1, for n of 0 or more. Every level needs its own p and q
   across the inner call: n = 3 goes (0,1), (1,1), (1,2), (2,3). */
struct pair fibpair(int n) {
    struct pair p, q;
    if (n == 0) {
        p.a = 0;
        p.b = 1;
        return p;
    }
    q = fibpair(n - 1);
    p.a = q.b;
    p.b = q.a + q.b;
    return p;
}

struct point walk(struct point at, struct point step, int n) {
    if (n == 0) return at;
    return walk(shift(at, step.x, step.y), step, n - 1);
}

union num as_double(double d) {
    union num u;
    u.d = d;
    return u;
}

/* Adds one to the stored bits read as an integer, not to the double's value. */
union num bump(union num u) {
    u.i = u.i + 1;
    return u;
}

struct point origin;
struct point getorigin() { return origin; }
struct point deref(struct point *p) { return *p; }
pt mid(pt a, pt b) { return mkpoint((a.x + b.x) / 2, (a.y + b.y) / 2); }
int first(int a, ...) { return a; }
/* Each argument lands in its own decimal places, so a misplaced one shows in the sum. The call in
   main gives 65 + 20 + 300 + 250 + 30000 + 400000 + 7000000 = 7430635. */
long mix(char c, struct pair p, double d, struct point q, int *k) {
    return c + p.a * 10 + p.b * 100 + (long)(d * 1000) + q.x * 10000 + q.y * 100000 + *k * 1000000;
}

int main() {
    struct point a = mkpoint(1, 2), b;
    struct box bx, g2;
    struct big g, h;
    struct pair f;
    union num u;
    int flag, k = 7;

    bx.lo = mkpoint(0, 0);
    bx.hi = mkpoint(3, 4);
    strcpy(bx.name, "box");
    b = shift(a, 10, 20);
    printf("point %d %d -> %d %d\n", a.x, a.y, b.x, b.y);
    printf("member of a result %d %d\n", mkpoint(7, 8).y, shift(mkpoint(1, 1), 2, 3).x);
    printf("nested calls %d %d\n", shift(shift(a, 1, 1), 1, 1).x, mid(a, b).y);
    /* The corners become (-2,-2) and (5,6), area 7 * 8 = 56, while bx keeps its name and area 12. */
    g2 = grow(bx, 2);
    printf("box %s %d %d .. %d %d area %d, was %s area %d\n", g2.name, g2.lo.x, g2.lo.y,
           g2.hi.x, g2.hi.y, area(g2), bx.name, area(bx));
    printf("box of a result %d %s %c\n", grow(grow(bx, 1), 1).hi.x, grow(bx, 0).name,
           grow(bx, 5).name[3]);
    g = fill(10, 0.5);
    printf("big %d bytes %s total %g\n", (int)sizeof(g), g.tag, total(g));
    printf("big after %g\n", g.w[0]);
    h = scale(scale(g, 2), 3);
    /* w[1] is 0.5 * 6 = 3 and w[9] is 4.5 * 6 = 27; the nested total is (0 + 1 + 2 + 3) * 10 = 60. */
    printf("scaled %g %g %g\n", h.w[1], h.w[9], total(scale(fill(4, 1), 10)));
    f = fibpair(50);
    /* The 50th number, 12586269025, doesn't fit in 32 bits, so this needs a 64-bit long. */
    printf("fib %ld %ld\n", f.a, f.b);
    b = walk(mkpoint(0, 0), mkpoint(3, -2), 100);
    printf("walk %d %d\n", b.x, b.y);
    u = bump(as_double(1.5));
    printf("union %ld %ld\n", bump(bump(as_double(1.0))).i, u.i - as_double(1.5).i);
    origin.x = 5;
    /* b must hold a copy taken before origin changes: the line prints 5, then 6. */
    b = getorigin();
    origin.x = 6;
    printf("global %d %d\n", b.x, getorigin().x);
    printf("through a pointer %d\n", deref(&a).y);
    for (flag = 0; flag < 2; flag++) {
        b = flag ? a : mkpoint(9, 9);
        /* The totals are 3 from fill(3, 1) in the first pass and 22.5 from g in the second. */
        h = flag ? g : fill(3, 1);
        printf("cond %d %d %d %g\n", flag, b.x, (flag ? mkpoint(4, 5) : mkpoint(6, 7)).y,
               total(flag ? g : h));
    }
    a = b = mkpoint(11, 12);
    printf("chained %d %d\n", a.x, b.y);
    /* The struct and the double pass through the variable arguments unread; the result is 4. */
    printf("varargs %d\n", first(4, mkpoint(1, 2), 2.5));
    printf("mixed %ld\n", mix('A', fibpair(3), 0.25, mkpoint(3, 4), &k));
    return 0;
}
