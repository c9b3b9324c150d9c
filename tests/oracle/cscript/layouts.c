/* Sizes and member offsets of structs, unions, arrays and pointers. */
struct a { char c; int i; double d; };
/* With an 8-byte long, the two chars and the short fill bytes 0 to 3, four bytes of padding
   follow, and l starts at 8. */
struct b { char c1; char c2; short s; long l; };
/* The padding comes at the end here: the size is rounded up to the alignment of double, so that d
   stays aligned in an array of these. */
struct c { double d; char c; };
/* tail can't move into the padding inside or after inner's members; it starts at sizeof(struct a). */
struct d { struct a inner; char tail; };
union u { char c; double d; int i; };
struct e { char name[5]; int n; };
struct f { int a[3]; char b; };
#define OFF(T, m) ((long)&((T *)0)->m)
int main() {
    struct a va; struct b vb; struct d vd; struct e ve;
    printf("sizes %ld %ld %ld %ld %ld %ld %ld\n", (long)sizeof(struct a), (long)sizeof(struct b),
           (long)sizeof(struct c), (long)sizeof(struct d), (long)sizeof(union u), (long)sizeof(struct e),
           (long)sizeof(struct f));
    printf("offsets a %ld %ld %ld\n", (long)((char *)&va.i - (char *)&va), (long)((char *)&va.d - (char *)&va), (long)((char *)&va.c - (char *)&va));
    printf("offsets b %ld %ld %ld\n", (long)((char *)&vb.c2 - (char *)&vb), (long)((char *)&vb.s - (char *)&vb), (long)((char *)&vb.l - (char *)&vb));
    printf("offsets d %ld e %ld\n", (long)((char *)&vd.tail - (char *)&vd), (long)((char *)&ve.n - (char *)&ve));
    int m[2][3];
    char s[7];
    double dd[4];
    /* sizeof doesn't turn arrays into pointers: m[1] counts as a whole row of three ints. */
    printf("arrays %ld %ld %ld %ld\n", (long)sizeof(m), (long)sizeof(m[1]), (long)sizeof(s), (long)sizeof(dd));
    printf("scalars %ld %ld %ld %ld %ld %ld\n", (long)sizeof(char), (long)sizeof(short), (long)sizeof(int), (long)sizeof(long), (long)sizeof(double), (long)sizeof(char *));
    return 0;
}
