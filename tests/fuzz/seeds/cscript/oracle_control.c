/* switch, a forward goto, statics, recursion and loops. */
int calls(void) { static int n = 0; n++; return n; }
int other(void) { static int n = 10; return n++; }
long fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int gcd(int a, int b) { if (b == 0) return a; return gcd(b, a % b); }
int classify(int v) {
    int r = 0;
    switch (v) {
    case 0: r = 100; break;
    case 1:
    /* No break here, so 1 and 2 run on into case 3 and return 201, while 3 alone returns 1. */
    case 2: r = 200;
    case 3: r += 1; break;
    case 10: return -1;
    default: r = v * 2;
    }
    return r;
}
int main() {
    int i, j, total = 0;
    for (i = 0; i < 12; i++) printf("%d ", classify(i));
    printf("\n");
    for (i = 0; i < 5; i++) {
        for (j = 0; j < 5; j++) {
            if (j > i) break;
            /* Only pairs with an even sum and j <= i are added: 1 + 4 + 3 + 9 + 8 + 16 = 41. */
            if ((i + j) % 2) continue;
            total += i * j;
        }
    }
    printf("nested %d\n", total);
    i = 0;
    /* With total at 41 the jump is taken, so i goes from 0 to 1, not 101. */
    if (total > 0) goto skip;
    i = 100;
skip:
    i++;
    printf("goto %d\n", i);
    calls(); calls();
    int c3 = calls();
    int o1 = other();
    int o2 = other();
    printf("statics %d %d %d\n", c3, o1, o2);
    printf("fib %ld gcd %d\n", fib(22), gcd(1071, 462));
    int n = 0;
    do { n += 7; } while (n < 30);
    while (n > 0) n -= 9;
    /* n climbs to 35, then drops by 9 to -1. */
    printf("loops %d\n", n);
    int sum = 0;
    /* 51 is skipped as a multiple of 3, so the break comes at 52; the sum is 867. */
    for (i = 0; i < 100; i++) { if (i % 3 == 0) continue; if (i > 50) break; sum += i; }
    printf("sum %d\n", sum);
    return 0;
}
