/* Blocks of 200,000 bytes until the heap that mxram allows (4 MB) is used up; what is freed
   can be had again. */
void main() {
    char *b[100];
    char *r;
    int n = 0, k;
    while (n < 100 && (b[n] = malloc(200000))) n++;
    printf("%d blocks of 200 KB\n", n);
    printf("calloc: %s\n", calloc(1000, 200) ? "a block" : "NULL");
    free(b[0]);
    free(b[1]);
    r = realloc(b[2], 500000);
    printf("realloc after two frees: %s\n", r ? "a block" : "NULL");
    b[2] = r;
    b[2][0] = 7;
    r = realloc(b[2], 900000);
    printf("realloc past the limit: %s, the old block kept (%d)\n", r ? "a block" : "NULL", b[2][0]);
    b[0] = malloc(200000);
    printf("malloc after the frees: %s\n", b[0] ? "a block" : "NULL");
    for (k = 3; k < n; k++) free(b[k]);
    free(b[0]);
    free(b[2]);
    b[0] = malloc(3000000);
    printf("all freed, 3 MB: %s\n", b[0] ? "a block" : "NULL");
    free(b[0]);
}
