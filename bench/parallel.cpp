// Runs one shell command line as the reaper of everything it starts (a parallel run's tasks
// are children of the PVM daemon or of the MPI launcher's members, not of the master), waits
// for all of it to end, and prints the wall time and the CPU time of the whole process tree.
// Not a test: CI never runs it (target bench_parallel, built only when asked for).
// Usage: bench_parallel 'command line'
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_parallel 'command line'\n");
        return 2;
    }
    // Orphans of the command (a daemon it starts, the tasks of a job) are reaped here, so their
    // CPU time is counted too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    auto began = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0, command_status = 0;
    for (;;) {
        pid_t done = wait(&status);
        if (done < 0 && errno == ECHILD) break;
        if (done == pid) command_status = status;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    struct rusage use {};
    getrusage(RUSAGE_CHILDREN, &use);
    double user = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6;
    double system = use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
    std::printf("wall %.2f s, CPU %.2f s (user %.2f, system %.2f)\n", wall, user + system, user,
                system);
    return WIFEXITED(command_status) ? WEXITSTATUS(command_status) : 1;
}
