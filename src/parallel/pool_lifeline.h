// The lifelines between the keeper of an MPI pool (world rank 0, the master) and its members
// (pool_lifeline.cpp): one TCP connection each, which carries nothing after the member's
// greeting. The kernel closes a process's end when the process dies, however it dies, so each
// side learns of the other's death at once, on any host, whatever the launcher does or fails
// to say. No output, no MPI.
#pragma once
#include <cstdint>

namespace zem {

// Keeper: a socket listening on every interface, its port in *port; -1 when none could be made.
int lifeline_listen(int* port);
// Keeper: takes the connections waiting on the listener and reads their greetings (never
// waiting); found(rank, fd) is called for each greeting that carries the token, and the fd is
// then the caller's. Connections that do not greet with the token within a few seconds are
// closed.
void lifeline_take(int listener, uint64_t token, void (*found)(int rank, int fd));
// Keeper: whether the member's end of its lifeline has closed (the member died).
bool lifeline_broken(int fd);
// Member: connects to the keeper's port on the keeper's host (over the loopback when both run
// on one host) and greets it with the token and its rank; -1 when no connection could be made
// within a few seconds.
int lifeline_connect(const char* host, bool same_host, int port, uint64_t token, int rank);
// Member: a thread that waits on the lifeline and calls gone() when the keeper's end closes;
// the thread ends when gone() returns.
void lifeline_watch(int fd, void (*gone)());

}  // namespace zem
