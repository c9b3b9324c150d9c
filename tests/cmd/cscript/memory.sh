# The memory a script allocates, in one ZEM session: a block freed twice is refused whether
# memory is tracked or not (without tracking the second free() once aborted the program); a
# table for any number of blocks costs nothing until they are held (a capacity of two
# thousand millions once took its whole table before the run, and failed); with that
# capacity, entries and tags work as with the default one. A copy made by strdup() is the
# script's own block, which free() and realloc() take back, tracked or not (tracking once
# refused it); without tracking, free() or realloc() of anything that is no block of the
# run (a global, a local, an address inside a block) is refused (it once aborted the program).
export LC_ALL=C
# Without tracking the blocks a run leaves are the script's to free, and a refused free() of an
# address inside a block leaves that block: the leak checker of sanitizer builds is off here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
. ./_cases.sh
run twice.c 'void main() { char *p = malloc(10); free(p); printf("freed once\n"); free(p); }'
run realloc_freed.c 'void main() { char *p = malloc(10); free(p); p = realloc(p, 20); }'
strdup_case='void main() { char *s = strdup("copy"), *t = strdup("other"); printf("%s ", s); free(s);
  t = realloc(t, 100); strcat(t, " grown"); printf("%s\n", t); free(t); }'
run strdup.c "$strdup_case"
case_line "=== untracked: the same runs with runc [0" "runc [0;"
run strdup_untracked.c "$strdup_case"
not_blocks=(
  'char g[10]; void main() { free(g); }'
  'void main() { char l[10]; free(l); }'
  'void main() { char *p = malloc(10); free(p + 1); }'
  'char g[10]; void main() { realloc(g, 20); }'
)
for i in "${!not_blocks[@]}"; do run "not_a_block$i.c" "${not_blocks[$i]}"; done
run twice_untracked.c 'void main() { char *p = malloc(10); free(p); printf("freed once\n"); free(p); }'
run realloc_untracked.c 'void main() { char *p = malloc(10); p = realloc(p, 0); printf("realloc to 0 gives %s\n", p ? "a block" : "NULL"); free(malloc(5)); }'
run tags_untracked.c 'void main() { tagmem(); }'
case_line "=== a capacity of 2,000,000,000" "runc [2000000000;"
run huge.c 'void main() {
  char *p[6]; int i, t;
  for (i = 0; i < 6; i++) p[i] = malloc(100);
  free(p[1]);
  t = tagmem();
  for (i = 0; i < 3; i++) malloc(10);
  freetag(t);
  freeall();
  printf("tag %d, again %d\n", t, tagmem());
}'
run huge2.c 'void main() { char *p = malloc(10); free(p); free(p); }'
case_line "=== back to the default" "runc [5000;"
run_session "macro=;"
