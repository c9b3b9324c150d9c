/* 64-bit arithmetic, shifts, conversions between widths and to and from doubles. */
int main() {
    long a = 3000000000, b = 7, c = -7;
    long big = 0x7fffffffffffffff;
    /* The product, 9000000000, needs more than 32 bits; division truncates toward zero, so -7 / 2
       is -3 and -7 % 3 is -1. */
    printf("mul %ld div %ld %ld mod %ld %ld\n", a * 3, a / b, c / 2, a % b, c % 3);
    printf("bits %ld %ld %ld %ld\n", a & 0xffff, a | 5, a ^ 0xff, ~a);
    printf("shift %ld %ld %ld\n", (long)1 << 40, big >> 60, c >> 1);
    /* The lowest value is reached as -big - 1 because negating big first stays in range. */
    printf("big %ld %ld\n", big, -big - 1);
    int i = 300000;
    short s = i;
    char ch = i;
    /* 300 wraps modulo 256 to 44, as 70000 below wraps modulo 65536 to 4464. */
    unsigned char uc = 200 + 100;
    unsigned short us = 70000;
    unsigned int ui = 4000000000u;
    printf("narrow %d %d %d %d %u\n", s, ch, uc, us, ui);
    double d = 2.75;
    int t = d;
    int n = -d;
    long l = d * 1000000000000.0;
    /* 7 / 2 * 1.0 divides as integers first, giving 3.0, not 3.5. */
    printf("convert %d %d %ld %f %f\n", t, n, l, (double)7 / 2, 7 / 2 * 1.0);
    double x = 1.0 / 3.0;
    printf("double %.15f %.10e %g\n", x, x * 1e20, x * 3);
    int k = 5;
    /* Steps: 8, 7, 28, 9, 4, 32, 16, 0, 3, 6. */
    k += 3; k -= 1; k *= 4; k /= 3; k %= 5; k <<= 3; k >>= 1; k &= 12; k |= 3; k ^= 5;
    printf("compound %d\n", k);
    int p = 1, q = 10;
    int r = p++ + ++p + q-- - --q;
    printf("incdec %d %d %d\n", p, q, r);
    printf("compare %d %d %d %d %d %d\n", 3 < 4, 3 > 4, 3 <= 3, 4 >= 5, 2 == 2, 2 != 2);
    printf("logic %d %d %d %d\n", !0, !5, 3 && 0, 0 || 7);
    return 0;
}
