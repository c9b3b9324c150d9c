// The guard between an MPI launcher and a process of its run. The launcher of MPICH (Hydra)
// ends the whole run, every process group it started killed, as soon as one of its processes
// dies of a signal, whatever its clean-up setting says: a pool member killed from outside
// would take the master and every other task with it. So before MPI starts, each process of
// a launched run leaves the launcher's process group: a child in a group of its own goes on
// as the process, while the launcher's own child (the guard) only waits for it, passes on the
// signals sent to it, and ends with the child's status as an ordinary exit. No output.
#include "parallel/launcher_guard.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zem {

namespace {

pid_t guarded = 0;   // in the guard: the process it guards
pid_t guard = 0;     // in the process: its guard
pid_t launcher = 0;  // the launcher's process (the guard's parent)

extern "C" void pass_signal_on(int sig) {
    if (guarded > 0) kill(guarded, sig);
}

[[noreturn]] void guard_waits() {
    // The launcher learns of the process's end through the process's own connection to it.
    if (const char* fd = std::getenv("PMI_FD")) close(std::atoi(fd));
    // A guard whose launcher died tells its process to end.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != launcher) kill(guarded, SIGTERM);
    struct sigaction sa {};
    sa.sa_handler = pass_signal_on;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM})
        sigaction(sig, &sa, nullptr);
    int status = 0;
    for (;;) {
        const pid_t p = waitpid(guarded, &status, 0);
        if (p == guarded) break;
        if (p < 0 && errno != EINTR) _exit(1);
    }
    // A death by a signal is told as an exit status (128 plus the signal), as shells tell it.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The process whose guard is gone (killed with the launcher's other processes when some
// process of the run died of a signal) goes on while its launcher lives, and ends with it.
void* watch_launcher(void*) {
    for (;;) {
        sleep(1);
        if (getppid() != guard && kill(launcher, 0) != 0) _exit(1);
    }
    return nullptr;
}

volatile sig_atomic_t death_notices = 0;
struct sigaction mpi_notice_handler {};

// The launcher's word that a process of the run died: counted, then handed to MPI's own
// handler, which reads the launcher's list of dead processes.
extern "C" void count_death_notice(int sig, siginfo_t* info, void* context) {
    death_notices = death_notices + 1;
    const struct sigaction& h = mpi_notice_handler;
    if (h.sa_flags & SA_SIGINFO) {
        if (h.sa_sigaction) h.sa_sigaction(sig, info, context);
    } else if (h.sa_handler != SIG_DFL && h.sa_handler != SIG_IGN && h.sa_handler) {
        h.sa_handler(sig);
    }
}

}  // namespace

void count_launcher_notices() {
    static bool counting = false;
    if (counting || !std::getenv("PMI_FD")) return;
    counting = true;
    struct sigaction sa {};
    sa.sa_sigaction = count_death_notice;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &mpi_notice_handler);
}

int launcher_death_notices() { return death_notices; }

void leave_launcher_group() {
    // (A process on a terminal stays in the terminal's foreground group.)
    if (guard || guarded || !std::getenv("PMI_FD") || isatty(STDIN_FILENO)) return;
    launcher = getppid();
    const pid_t child = fork();
    if (child < 0) return;  // the process stays as it is
    if (child > 0) {
        guarded = child;
        guard_waits();
    }
    guard = getppid();
    setpgid(0, 0);
    start_watcher_thread(watch_launcher);
}

void start_watcher_thread(void* (*watch)(void*)) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_create(&t, &attr, watch, nullptr);
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace zem
