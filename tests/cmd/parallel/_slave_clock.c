/* Loaded into a PVM task under test: time() runs 200 times faster than the wall clock from the
   process's first call, and the task's exit status is appended to the file named by
   SLAVE_EXIT_LOG with the (fast) seconds it lived. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
static struct timespec origin;
static double fast_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (!origin.tv_sec) origin = now;
    return ((now.tv_sec - origin.tv_sec) + (now.tv_nsec - origin.tv_nsec) / 1e9) * 200;
}
time_t time(time_t* t) {
    double f = fast_seconds();
    time_t r = origin.tv_sec + (time_t)f;
    if (t) *t = r;
    return r;
}
static void note(int status) {
    const char* name = getenv("SLAVE_EXIT_LOG");
    FILE* f = name ? fopen(name, "a") : NULL;
    if (!f) return;
    fprintf(f, "%s %d %.0f\n", program_invocation_short_name, status, fast_seconds());
    fclose(f);
}
void exit(int status) {
    note(status);
    ((void (*)(int))dlsym(RTLD_NEXT, "exit"))(status);
    abort();
}
void _exit(int status) {
    note(status);
    ((void (*)(int))dlsym(RTLD_NEXT, "_exit"))(status);
    abort();
}
