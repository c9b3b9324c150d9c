# What a script reads and writes stays within bounds, in one ZEM session:
# - a script text (runc, or a file it includes) that is a device is refused as a file that
#   cannot be read ("/dev/zero" was once read without end until the program ran out of memory);
# - the string, memory and formatting functions refuse, before writing, a text longer than the
#   block it goes to (a block of malloc(), calloc(), realloc() or strdup(), tracked or not, from
#   its start or from inside it) or the array passed by name; they once wrote past its end.
#   A text that fits is written, up to the block's last byte. A word that formatted input
#   reads without a width is cut to its target (the rest left for the next conversion); a
#   width past the target is refused.
export LC_ALL=C
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
. ./_cases.sh
case_line "=== runc /dev/zero" "runc /dev/zero;"
run include_zero.c '#include "/dev/zero"
void main() { printf("not reached\n"); }'
run include_null.c '#include "/dev/null"
void main() { printf("not reached\n"); }'
# Each case: a block p of 8 zeroed bytes, then a call; "written" shows what a call that fits
# wrote (the block's two halves).
printf 'abcdefghijklmnop' >_sixteen.txt
writes=(
  'strcpy(p, "1234567");'
  'strcpy(p, "12345678");'
  'strcpy(p, "abcd"); strcat(p, "efg");'
  'strcpy(p, "abcd"); strcat(p, "efgh");'
  'strcpy(p, "abcde"); strncat(p, "xyz", 2);'
  'strcpy(p, "abcde"); strncat(p, "xyz", 3);'
  'strncpy(p, "ab", 8);'
  'strncpy(p, "ab", 9);'
  'memcpy(p, "123456789", 9);'
  'memmove(p, "123456789", 9);'
  'memset(p, 65, 9);'
  'sprintf(p, "%d", 1234567);'
  'sprintf(p, "%d", 12345678);'
  'snprintf(p, 100, "%s", "abc");'
  'snprintf(p, 100, "%s", "abcdefgh");'
  'strcpy(p + 4, "abc");'
  'strcpy(p + 4, "abcd");'
  'strcpy(p + 8, "");'
  'p = realloc(p, 17); strcpy(p, "grown to sixteen"); printf("%s\n", p);'
  'p = realloc(p, 16); strcpy(p, "grown to sixteen");'
  'FILE *f = fopen("_sixteen.txt", "r"); fgets(p, 9, f);'
  'FILE *f = fopen("_sixteen.txt", "r"); fread(p, 3, 3, f);'
  'char *s = strdup("ab"); strcat(s, "c");'
  'char a[4]; strcpy(a, "abcd"); strcpy(p, a);'
  'char *q = malloc(4); strcpy(q, "abcd");'
  'char q[4]; int n = sscanf("abcdefghij", "%s%s", p, q); printf("%d: %s %s\n", n, p, q);'
  'FILE *f = fopen("_sixteen.txt", "r"); fscanf(f, "%[a-z]", p);'
  'sscanf("abc", "%8s", p);'
  'sscanf("abcdefghij", "%9c", p);'
  'float *x = malloc(4); modf(2.5, x);'
  'char **e = malloc(4); strtol("12", e, 10);'
)
for i in "${!writes[@]}"; do
  run "write$i.c" "void main() { char *p = calloc(8, 1); ${writes[$i]} p[7] = 0; printf(\"written: %s|%s\\n\", p, p + 4); }"
done
# An unsized array holds what it was last given, in a frame or at file level; writes past it
# once corrupted the program's own heap.
run unsized_local.c 'void main() { char s[]; s = "abc"; strcpy(s, "xyz"); printf("written: %s %d\n", s, (int)sizeof(s)); strcpy(s, "abcd"); printf("not reached\n"); }'
run unsized_global.c 'char g[]; void main() { g = "abcd"; strcat(g, "e"); printf("not reached\n"); }'
run unsized_empty.c 'void main() { char s[]; strcpy(s, ""); printf("not reached\n"); }'
case_line "=== untracked: runc [0" "runc [0;"
run untracked_fits.c 'void main() { char *p = malloc(4); strcpy(p, "abc"); printf("written: %s\n", p); }'
run untracked.c 'void main() { char *p = malloc(4); strcpy(p, "abcd"); printf("not reached\n"); }'
# Indexing through a pointer into a block of malloc() stays within the block, from its start
# or from inside it (far past it once crashed the program; just past it wrote silently).
run pindex_far.c 'void main() { int *q = malloc(4); q[0] = 1; q[1000000] = 5; printf("not reached\n"); }'
run pindex_near.c 'void main() { int *q = malloc(4); q[100] = 5; printf("not reached\n"); }'
run pindex_inside.c 'void main() { int *q = malloc(40); int *r = q + 5; r[-5] = 1; r[4] = 2; printf("written: %d %d\n", q[0], q[9]); r[-6] = 3; printf("not reached\n"); }'
run pindex_read.c 'void main() { char *p = malloc(8); p[7] = 1; printf("last: %d\n", p[7]); printf("%d\n", p[8]); }'
run_session "macro=;"
