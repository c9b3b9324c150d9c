/* Preloaded into a task under test: fdopen() of the disk-data file (".zem_tmpfile") fails as
   when no memory is left; any other works as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
FILE* fdopen(int fd, const char* mode) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
        path[n] = 0;
        const char* base = strrchr(path, '/');
        if (base && !strcmp(base + 1, ".zem_tmpfile")) {
            errno = ENOMEM;
            return NULL;
        }
    }
    FILE* (*real)(int, const char*) = (FILE * (*)(int, const char*)) dlsym(RTLD_NEXT, "fdopen");
    return real(fd, mode);
}
