// The MPI calls of the parallel layer, as plain functions over small communicator numbers: the
// only door to <mpi.h>, which only mpi_transport.cpp includes. In a task started by a pool
// member the same functions are served by that member over a local socket (mpi_relay.cpp), so
// callers never know which. Nothing here prints or ends a command.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

constexpr int MPX_ANY = -1;   // any source, any tag
constexpr int MPX_NONE = -1;  // no communicator
constexpr int MPX_WORLD = 0;  // this process's MPI_COMM_WORLD
constexpr int MPX_SELF = 1;   // MPI_COMM_SELF
constexpr int MPX_MAX_COMMS = 256;

struct mpx_status {
    int source;
    int tag;
    int bytes;
};

// Set in a task whose MPI calls its pool member serves.
extern int mpx_relayed;

int mpx_initialized();
int mpx_finalized();
// 1 when the process was started by an MPI launcher (its environment says so).
int mpx_under_launcher();
// MPI_Init unless done (errors returned, not fatal, on the world and self communicators).
void mpx_init();
// MPI_Finalize, unless a process of the run is known to have died (the launcher said so, or
// mpx_skip_finalize was called): MPI's end would wait for it for ever. A process that dies
// while the others end is not known in time: MPI's end is given MPX_END_SECONDS, past which
// the process ends without it, with the status it was ending with.
constexpr unsigned MPX_END_SECONDS = 10;
void mpx_finalize(int status = 0);
void mpx_skip_finalize();
int mpx_finalize_skipped();
int mpx_rank(int comm);
int mpx_size(int comm);
int mpx_remote_size(int comm);
// The processor name into buf (at most cap - 1 characters and a NUL); its length.
int mpx_processor_name(char* buf, int cap);
// The intercommunicator to the spawning parent, or MPX_NONE.
int mpx_get_parent();

// Sends len bytes, waiting for completion: at most `limit` seconds when limit > 0, and while
// keep_going (when given) answers 1. 0 sent, 1 given up (the send is cancelled), else the
// MPI error code.
int mpx_send(int comm, int rank, int tag, const void* buf, int len, double limit = 0,
             int (*keep_going)() = nullptr);
// Sends the same bytes to n ranks at once and waits for all of them as mpx_send does; gone
// gets, per rank, 1 when its send was given up. 0, or the first MPI error code.
int mpx_send_each(int comm, const int* ranks, int n, int tag, const void* buf, int len,
                  double limit, int (*keep_going)(), int* gone);
// Sends a small message (at most 4,096 bytes) without waiting; its bytes are copied, and the
// previous such send is completed before the copy is overwritten.
int mpx_send_nowait(int comm, int rank, int tag, const void* buf, int len);
// Starts a send of len bytes without waiting and without copying them: the caller leaves the
// bytes untouched until mpx_send_done says the send is over. A handle, or -1 when there is
// nothing to wait for (a relayed task's bytes are copied by its member, which sends them).
int mpx_isend(int comm, int rank, int tag, const void* buf, int len);
// 1 when the send of the handle is over (its handle is then free), else 0; with wait, waits.
int mpx_send_done(int handle, int wait);
// Lets the send of the handle go on without anyone waiting for it (its handle is free): its
// bytes must stay untouched for as long as the process lives.
void mpx_send_abandon(int handle);
// Starts a send of len bytes from a copy of them, kept until the send is over, and returns at
// once (0, or the MPI error code): how a pool member sends for its task what the task would
// not wait for (a message to a sister that no longer reads must not hold it).
int mpx_isend_copy(int comm, int rank, int tag, const void* buf, int len);
// mpx_isend_copy to each of n ranks; a relayed task does not wait for its member either (it
// writes its request and goes on). For messages whose sender waits for no word of them.
void mpx_post_each(int comm, const int* ranks, int n, int tag, const void* buf, int len);
// Forgets the copied sends that are over (called at every turn of a member's loop).
void mpx_copied_sends_settle();
// 1 when a message matching rank and tag (MPX_ANY for either) is waiting, 0 when none is,
// negative on error; st gets its source, tag and size in bytes.
int mpx_iprobe(int comm, int rank, int tag, mpx_status* st);
// A message matching rank and tag received at once when one waits, its bytes into out: 1 with
// one (st, which must be given, gets its source, tag and size), 0 with none, negative on error. A
// relayed task makes one request for the look and the receipt.
int mpx_probe_recv(int comm, int rank, int tag, mpx_status* st, std::vector<char>& out);
// Receives the message a probe found (len bytes); 0 or the MPI error code.
int mpx_recv(int comm, int rank, int tag, void* buf, int len);
// The test a receive makes while a message comes in (a long one comes in pieces, each from the
// sender's memory): whether the sender is known to be lost, when the receive gives up (an
// error) instead of waiting for the pieces of a dead process for ever. None by default.
void mpx_set_sender_lost(int (*lost)(int comm, int rank));

// MPI_Comm_spawn of n copies of path with the argument vector (null-terminated) over
// MPI_COMM_SELF, with the hostfile when one is named; errcodes gets n codes; *slot the
// intercommunicator. 0 or the MPI error code.
int mpx_spawn(const char* path, char** argv, int n, const char* hostfile, int* errcodes, int* slot);
// 1 when an error code of spawn says that process was not started.
int mpx_is_spawn_error(int code);
// The library's text for an MPI error code in one line: its class and the innermost cause.
void mpx_error_text(int code, char* buf, int cap);
// The contexts of a pool's jobs, made once by the given world ranks together (rank 0 and the
// members, when the pool starts): MPX_CONTEXT_PAIRS pairs, one for a job's master and tasks and
// one for its sisters. A job's tag picks its pair (tag % MPX_CONTEXT_PAIRS): jobs running at
// once must have tags of different pairs. 0 or the MPI error code.
constexpr int MPX_CONTEXT_PAIRS = 40;
int mpx_make_contexts(const int* world_ranks, int n, int tag);
// A job's communicators over those contexts, made by each process on its own (no collective
// call, nothing to wait for): the communicator of the given world ranks (the caller among
// them), and the intercommunicator between local and remote world ranks (the caller among the
// local ones). 0 or the MPI error code.
int mpx_group_comm(const int* world_ranks, int n, int tag, int* slot);
int mpx_intercomm(const int* local, int nlocal, const int* remote, int nremote, int tag, int* slot);
void mpx_comm_free(int slot);
void mpx_comm_disconnect(int slot);

}  // namespace zem
