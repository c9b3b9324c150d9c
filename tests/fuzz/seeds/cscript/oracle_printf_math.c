/* printf conversions and the math rows that mean the same in C. */
int main() {
    printf("[%d] [%5d] [%-5d] [%05d] [%+d] [%x] [%X] [%o] [%c]\n", 42, 42, 42, 42, 42, 255, 255, 8, 65);
    printf("[%ld] [%lu] [%lx]\n", 1234567890123L, 1234567890123L, 1234567890123L);
    printf("[%f] [%.2f] [%10.3f] [%-10.1f] [%e] [%g] [%g]\n", 3.14159, 3.14159, 3.14159, 3.14159, 31415.9, 0.0001, 1e20);
    printf("[%s] [%8s] [%-8s] [%.2s] [%%]\n", "text", "text", "text", "text");
    /* Each star takes an int argument before the value: width 6 for both sevens, then precision 2,
       giving 2.72. */
    printf("[%*d] [%-*d] [%.*f]\n", 6, 7, 6, 7, 2, 2.71828);
    char buf[64];
    int n = sprintf(buf, "%d-%s-%.1f", 7, "x", 1.25);
    printf("sprintf %d [%s]\n", n, buf);
    /* The result is the full length, 8, though buf holds only "abcd" and its terminator. */
    n = snprintf(buf, 5, "%s", "abcdefgh");
    printf("snprintf %d [%s]\n", n, buf);
    printf("math %.6f %.6f %.6f %.6f %.6f %.6f\n", sqrt(2.0), pow(2.0, 10.0), exp(1.0), log(10.0), log10(1000.0), fabs(-3.5));
    printf("trig %.6f %.6f %.6f %.6f %.6f\n", sin(1.0), cos(1.0), tan(0.5), atan2(1.0, 2.0), acos(0.5));
    /* Negative values show the direction: floor(-2.1) is -3 and ceil(-2.7) is -2. */
    printf("round %.1f %.1f %.1f %.1f %.1f\n", floor(2.7), ceil(2.1), floor(-2.1), ceil(-2.7), fmod(7.5, 2.0));
    /* Only the sign of strcmp is fixed by the standard, so the test prints a comparison instead of
       the raw value. */
    printf("string %d %d %d\n", (int)strlen("hello"), strcmp("abc", "abd") < 0, strncmp("abcx", "abcy", 3));
    char s[32];
    strcpy(s, "left");
    strcat(s, "-right");
    printf("[%s] [%s] [%s]\n", s, strchr(s, '-'), strstr(s, "ig"));
    /* atoi stops at the first non-digit, giving 123. */
    printf("conv %d %.2f %ld\n", atoi("123xyz"), atof("2.5e1"), (long)strtol("-77", 0, 10));
    return 0;
}
