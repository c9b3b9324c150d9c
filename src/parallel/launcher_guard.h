// The guard that keeps a process of a launched MPI run out of its launcher's process group
// (launcher_guard.cpp).
#pragma once

namespace zem {

// Under a launcher that connected the process to it (PMI): the process goes on as a child in a
// process group of its own, guarded by the launcher's own child. Called once, before MPI
// starts; nothing outside a launched run.
void leave_launcher_group();
// The launcher tells the processes of its run that one of them died (Hydra by SIGUSR1): once
// MPI has started, the notices are counted (and still reach MPI's own handler). A process of
// a run in which one died must not wait for it at MPI's end.
void count_launcher_notices();
int launcher_death_notices();
// A detached thread with a small stack that watches for a lost process (the launcher's guard, a
// lifeline's peer) and takes no signal: the launcher's notices and the user's are the main
// thread's.
void start_watcher_thread(void* (*watch)(void*));

}  // namespace zem
