// The relay between a task and the pool member that started it: the task's MPI calls travel
// as small requests over a local stream socket, and the member makes them on the task's
// behalf. The client side is what mpi_transport.cpp hands over to in a relayed task; the
// server side is run by the pool member (mpi_pool.cpp).
#pragma once
#include "parallel/mpi_ops.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zem {

// Requests of the relay.
enum relay_op : int {
    RELAY_HELLO = 1,    // answers the parent and sisters communicators
    RELAY_SEND,         // a message to a rank, waited for up to a time limit
    RELAY_IPROBE,       // is a message waiting?
    RELAY_RECV,         // receive the message a probe found
    RELAY_RANK,         // own rank in a communicator
    RELAY_SIZE,         // size of a communicator
    RELAY_REMOTE_SIZE,  // size of an intercommunicator's remote group
    RELAY_FREE,         // release a communicator
    RELAY_NAME,         // the processor name
    RELAY_MEMBERS,      // pool members for a job of this task's own
    RELAY_ISEND,        // a message to a rank, sent by the member from its copy, not waited for
    RELAY_SEND_EACH,    // one message to several ranks at once, waited for up to a time limit
    RELAY_PROBE_RECV,   // every message that waits (up to a bound), received at once
    RELAY_POST_EACH,    // one message to several ranks, sent by the member from its copy; no answer
};

// The fixed heads of a request and of its answer; the bytes of a message follow them.
struct relay_request_head {
    int32_t op, comm, rank, tag, len;
    double limit;
};
struct relay_answer_head {
    int32_t rc, a, b, c, len;
};

// The environment variable that gives a relayed task its end of the socket and its member's
// process ("FD:PID").
constexpr const char* RELAY_FD_VARIABLE = "ZEM_POOL_FD";

// Client side (in the task). relay_connect reads the variable and greets the member; 1 when
// the process is a relayed task (mpx_relayed is then set).
int relay_connect();
int relay_parent_slot();
int relay_sisters_slot();
int relay_send(int comm, int rank, int tag, const void* buf, int len, double limit);
// mpx_send_each made by the member: one request for all the ranks.
int relay_send_each(int comm, const int* ranks, int n, int tag, const void* buf, int len,
                    double limit, int* gone);
int relay_isend(int comm, int rank, int tag, const void* buf, int len);
// mpx_post_each made by the member: the request is written and the task goes on at once (the
// socket keeps the order of its requests, MPI the order of the member's sends).
void relay_post_each(int comm, const int* ranks, int n, int tag, const void* buf, int len);
int relay_iprobe(int comm, int rank, int tag, mpx_status* st);
// Every message that waits is brought over in one request: the first is answered, the others
// kept in the task and answered by the next probes and receipts that match them (before the
// member is asked: a source's messages keep their order).
int relay_probe_recv(int comm, int rank, int tag, mpx_status* st, std::vector<char>& out);
int relay_recv(int comm, int rank, int tag, void* buf, int len);
int relay_comm_query(relay_op op, int comm);
int relay_processor_name(char* buf, int cap);
// Asks the pool for members in a role (pool_begin): the number granted, the
// intercommunicator in *slot, the members that were free (or the hosts) in *free, the job's
// tag in *ctag.
int relay_members(int n, int role, int* slot, int* free, int* ctag);

// Server side (in the pool member). Serves one request of the task on fd; 0 when the task
// has closed its end (it ended), 1 otherwise. members answers RELAY_MEMBERS.
struct relay_server_rec {
    int fd;
    int parent_slot;
    int sisters_slot;
    int (*members)(int n, int role, int* slot, int* free, int* ctag);
    int (*keep_going)();      // polled while a send waits
    void (*freed)(int slot);  // the task gave a communicator back
};
int relay_serve_one(const relay_server_rec& srv);

// Writes all n bytes to fd (again after an interruption); false when a write fails.
bool relay_write_all(int fd, const void* p, size_t n);

}  // namespace zem
