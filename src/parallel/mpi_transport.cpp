// The MPI library behind the plain functions of mpi_ops.h: the one file that includes <mpi.h>.
// Communicators live in a small table and are known elsewhere by their index; in a task whose
// pool member serves its MPI calls every function hands over to the relay (mpi_relay.h).
#include "parallel/mpi_ops.h"
#include "parallel/launcher_guard.h"
#include "parallel/mpi_relay.h"
#include <mpi.h>
#include "parallel/mpi_library.h"  // after <mpi.h>: binds its functions on first use
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem {

int mpx_relayed = 0;

static MPI_Comm mpx_comms[MPX_MAX_COMMS];
static int mpx_comms_ready = 0;

// The communicators of a pool's jobs are views of contexts made once, when the pool starts,
// over rank 0 and every member: a job's set-up then makes no collective call, which a process
// dying meanwhile would hold for ever. A view lists the context's ranks of its local group
// (the caller's index among them is its rank) and, for a job's master and tasks, of the remote
// group; messages go on the context of the job's tag, one for the master and its tasks and one
// for the sisters. A message on a context from a process outside the view (left over from an
// earlier job on the same context) is dropped when it is found.
struct mpx_view {
    bool on = false;
    bool inter = false;
    std::vector<int> local, remote;
    int me = -1;
};
static mpx_view mpx_views[MPX_MAX_COMMS];
static std::vector<MPI_Comm> mpx_contexts;
static std::vector<int> mpx_context_rank;  // by world rank: its rank in the contexts (-1: none)

static const mpx_view* mpx_view_of(int slot) {
    return slot >= 2 && slot < MPX_MAX_COMMS && mpx_views[slot].on ? &mpx_views[slot] : nullptr;
}

// The rank in the context of a view's rank (MPX_ANY stays so).
static int mpx_to_context(int slot, int rank) {
    const mpx_view* v = mpx_view_of(slot);
    if (!v || rank < 0) return rank;
    const std::vector<int>& peers = v->inter ? v->remote : v->local;
    return rank < static_cast<int>(peers.size()) ? peers[static_cast<size_t>(rank)] : MPI_PROC_NULL;
}

// The view's rank of a context's rank, or -1 when it is not the view's.
static int mpx_from_context(int slot, int rank) {
    const mpx_view* v = mpx_view_of(slot);
    if (!v) return rank;
    const std::vector<int>& peers = v->inter ? v->remote : v->local;
    for (size_t i = 0; i < peers.size(); ++i)
        if (peers[i] == rank) return static_cast<int>(i);
    return -1;
}

static void mpx_table_init() {
    if (mpx_comms_ready) return;
    for (MPI_Comm& c : mpx_comms) c = MPI_COMM_NULL;
    mpx_comms[MPX_WORLD] = MPI_COMM_WORLD;
    mpx_comms[MPX_SELF] = MPI_COMM_SELF;
    mpx_comms_ready = 1;
}

static MPI_Comm mpx_comm_of(int slot) {
    mpx_table_init();
    return slot >= 0 && slot < MPX_MAX_COMMS ? mpx_comms[slot] : MPI_COMM_NULL;
}

static int mpx_new_slot(MPI_Comm c) {
    mpx_table_init();
    for (int i = 2; i < MPX_MAX_COMMS; ++i)
        if (mpx_comms[i] == MPI_COMM_NULL) {
            mpx_comms[i] = c;
            MPI_Comm_set_errhandler(c, MPI_ERRORS_RETURN);
            return i;
        }
    return MPX_NONE;
}

int mpx_initialized() {
    if (mpx_relayed) return 1;
    int flag = 0;
    MPI_Initialized(&flag);
    return flag;
}

int mpx_finalized() {
    int flag = 0;
    MPI_Finalized(&flag);
    return flag;
}

int mpx_under_launcher() {
    // Hydra and the PMI-speaking launchers give every process its rank in the environment.
    return std::getenv("PMI_RANK") || std::getenv("PMIX_RANK") ||
           std::getenv("OMPI_COMM_WORLD_RANK");
}

void mpx_init() {
    if (mpx_relayed || mpx_initialized()) return;
    leave_launcher_group();
    MPI_Init(nullptr, nullptr);
    mpx_table_init();
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_set_errhandler(MPI_COMM_SELF, MPI_ERRORS_RETURN);
    count_launcher_notices();
}

static int mpx_process_lost = 0;

void mpx_skip_finalize() { mpx_process_lost = 1; }

int mpx_finalize_skipped() { return mpx_process_lost || launcher_death_notices(); }

static std::atomic<int> mpx_end_status{0};

static void* mpx_end_watch(void*) {
    sleep(MPX_END_SECONDS);
    // (The process's output was flushed before its end began.)
    _exit(mpx_end_status.load());
}

void mpx_finalize(int status) {
    if (mpx_relayed) return;
    // MPI's end waits for every process of the run: after a death it would wait for ever.
    if (mpx_finalize_skipped()) return;
    if (!mpx_initialized() || mpx_finalized()) return;
    mpx_end_status.store(status);
    start_watcher_thread(mpx_end_watch);
    // The contexts the pool made at its start serve until the end: they go before MPI's end.
    for (MPI_Comm& c : mpx_contexts)
        if (c != MPI_COMM_NULL) MPI_Comm_free(&c);
    mpx_contexts.clear();
    MPI_Finalize();
}

int mpx_rank(int comm) {
    if (mpx_relayed) return relay_comm_query(RELAY_RANK, comm);
    if (const mpx_view* v = mpx_view_of(comm)) return v->me;
    int r = -1;
    MPI_Comm c = mpx_comm_of(comm);
    if (c != MPI_COMM_NULL) MPI_Comm_rank(c, &r);
    return r;
}

int mpx_size(int comm) {
    if (mpx_relayed) return relay_comm_query(RELAY_SIZE, comm);
    if (const mpx_view* v = mpx_view_of(comm)) return static_cast<int>(v->local.size());
    int n = 0;
    MPI_Comm c = mpx_comm_of(comm);
    if (c != MPI_COMM_NULL) MPI_Comm_size(c, &n);
    return n;
}

int mpx_remote_size(int comm) {
    if (mpx_relayed) return relay_comm_query(RELAY_REMOTE_SIZE, comm);
    if (const mpx_view* v = mpx_view_of(comm)) return static_cast<int>(v->remote.size());
    int n = 0;
    MPI_Comm c = mpx_comm_of(comm);
    if (c != MPI_COMM_NULL) MPI_Comm_remote_size(c, &n);
    return n;
}

int mpx_processor_name(char* buf, int cap) {
    if (mpx_relayed) return relay_processor_name(buf, cap);
    char name[MPI_MAX_PROCESSOR_NAME + 1];
    int len = 0;
    if (MPI_Get_processor_name(name, &len) != MPI_SUCCESS) len = 0;
    name[len] = 0;
    std::snprintf(buf, static_cast<size_t>(cap), "%s", name);
    return static_cast<int>(std::strlen(buf));
}

int mpx_get_parent() {
    if (mpx_relayed) return relay_parent_slot();
    MPI_Comm parent = MPI_COMM_NULL;
    MPI_Comm_get_parent(&parent);
    if (parent == MPI_COMM_NULL) return MPX_NONE;
    return mpx_new_slot(parent);
}

// A send moves only while its sender calls MPI (a large message goes over in pieces, each
// waiting for a test): the first two hundred tests come 50 microseconds apart (some 10 to 20
// milliseconds with the sleep's slack), and then at the pace of the other waits. The callers'
// keep_going checks are cheap enough for that pace: local probes and clock comparisons (a
// member's look for the pool's end, the master's interrupt check), no relayed round trip.
static void mpx_nap(int* turns) {
    int t = (*turns)++;
    if (t < 200) {
        usleep(50);
        return;
    }
    t -= 200;
    usleep(t < 20 ? 1000 : t < 80 ? 3000 : 10000);
}

// The pool's test of a peer known to be lost (rank 0), and whether it is to be made now: every
// 32 turns of a wait, never inside itself (the test receives too).
static int (*mpx_sender_lost)(int comm, int rank) = nullptr;
static int mpx_looking = 0;

void mpx_set_sender_lost(int (*lost)(int comm, int rank)) { mpx_sender_lost = lost; }

static int mpx_peer_lost(int comm, int rank, int turns) {
    if (!mpx_sender_lost || mpx_looking || rank < 0 || turns % 32 != 31) return 0;
    mpx_looking = 1;
    const int lost = mpx_sender_lost(comm, rank);
    mpx_looking = 0;
    return lost;
}

// Waits for a request to complete, napping between tests; when give_up(turns) says so the
// request is cancelled and `abandoned` returned.
template <class GiveUp> int mpx_wait_request(MPI_Request& req, int abandoned, GiveUp give_up) {
    int turns = 0;
    for (;;) {
        int done = 0;
        int rc = MPI_Test(&req, &done, MPI_STATUS_IGNORE);
        if (rc != MPI_SUCCESS) return rc;
        if (done) return 0;
        if (give_up(turns)) {
            MPI_Cancel(&req);
            MPI_Request_free(&req);
            return abandoned;
        }
        mpx_nap(&turns);
    }
}

int mpx_send(int comm, int rank, int tag, const void* buf, int len, double limit,
             int (*keep_going)()) {
    if (mpx_relayed) return relay_send(comm, rank, tag, buf, len, limit);
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return MPI_ERR_COMM;
    MPI_Request req;
    int rc = MPI_Isend(const_cast<void*>(buf), len, MPI_PACKED, mpx_to_context(comm, rank), tag, c,
                       &req);
    if (rc != MPI_SUCCESS) return rc;
    time_t began = std::time(nullptr);
    // (A receiver that died reads nothing more.)
    return mpx_wait_request(req, 1, [&](int turns) {
        bool late = limit > 0 && std::difftime(std::time(nullptr), began) > limit;
        return late || (keep_going && !keep_going()) || mpx_peer_lost(comm, rank, turns);
    });
}

int mpx_send_each(int comm, const int* ranks, int n, int tag, const void* buf, int len,
                  double limit, int (*keep_going)(), int* gone) {
    if (mpx_relayed) return relay_send_each(comm, ranks, n, tag, buf, len, limit, gone);
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return MPI_ERR_COMM;
    std::vector<MPI_Request> reqs(static_cast<size_t>(n), MPI_REQUEST_NULL);
    for (int i = 0; i < n; ++i) {
        gone[i] = 0;
        int rc = MPI_Isend(const_cast<void*>(buf), len, MPI_PACKED, mpx_to_context(comm, ranks[i]),
                           tag, c, &reqs[static_cast<size_t>(i)]);
        if (rc != MPI_SUCCESS) {
            for (int j = 0; j < i; ++j) MPI_Wait(&reqs[static_cast<size_t>(j)], MPI_STATUS_IGNORE);
            return rc;
        }
    }
    time_t began = std::time(nullptr);
    int turns = 0;
    for (;;) {
        int done = 0;
        int rc = MPI_Testall(n, reqs.data(), &done, MPI_STATUSES_IGNORE);
        if (rc != MPI_SUCCESS) return rc;
        if (done) return 0;
        // A receiver that died reads nothing more: its send is given up, the others go on.
        for (int i = 0; i < n; ++i) {
            MPI_Request& r = reqs[static_cast<size_t>(i)];
            if (r == MPI_REQUEST_NULL || !mpx_peer_lost(comm, ranks[i], turns)) continue;
            int flag = 0;
            MPI_Test(&r, &flag, MPI_STATUS_IGNORE);
            if (flag) continue;
            MPI_Cancel(&r);
            MPI_Request_free(&r);
            r = MPI_REQUEST_NULL;
            gone[i] = 1;
        }
        bool late = limit > 0 && std::difftime(std::time(nullptr), began) > limit;
        if (late || (keep_going && !keep_going())) {
            for (int i = 0; i < n; ++i) {
                if (reqs[static_cast<size_t>(i)] == MPI_REQUEST_NULL) continue;
                int flag = 0;
                MPI_Test(&reqs[static_cast<size_t>(i)], &flag, MPI_STATUS_IGNORE);
                if (flag) continue;
                MPI_Cancel(&reqs[static_cast<size_t>(i)]);
                MPI_Request_free(&reqs[static_cast<size_t>(i)]);
                gone[i] = 1;
            }
            return 0;
        }
        mpx_nap(&turns);
    }
}

static char mpx_nowait_copy[4096];
static MPI_Request mpx_nowait_req = MPI_REQUEST_NULL;

int mpx_send_nowait(int comm, int rank, int tag, const void* buf, int len) {
    if (mpx_relayed) return relay_send(comm, rank, tag, buf, len, 0);
    if (len < 0 || len > static_cast<int>(sizeof mpx_nowait_copy)) return MPI_ERR_COUNT;
    if (mpx_nowait_req != MPI_REQUEST_NULL) MPI_Wait(&mpx_nowait_req, MPI_STATUS_IGNORE);
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return MPI_ERR_COMM;
    std::memcpy(mpx_nowait_copy, buf, static_cast<size_t>(len));
    return MPI_Isend(mpx_nowait_copy, len, MPI_PACKED, mpx_to_context(comm, rank), tag, c,
                     &mpx_nowait_req);
}

// Sends whose buffers their callers keep until the send completes (sister messages).
constexpr int MPX_PENDING_SENDS = 256;
static MPI_Request mpx_pending[MPX_PENDING_SENDS];
static int mpx_pending_ready = 0;

int mpx_isend(int comm, int rank, int tag, const void* buf, int len) {
    if (mpx_relayed) {
        relay_isend(comm, rank, tag, buf, len);
        return -1;
    }
    if (!mpx_pending_ready) {
        for (MPI_Request& r : mpx_pending) r = MPI_REQUEST_NULL;
        mpx_pending_ready = 1;
    }
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return -1;
    rank = mpx_to_context(comm, rank);
    int slot = 0;
    while (slot < MPX_PENDING_SENDS && mpx_pending[slot] != MPI_REQUEST_NULL) ++slot;
    // Every handle in use: those whose sends are over are taken back first.
    for (int k = 0; k < MPX_PENDING_SENDS && slot == MPX_PENDING_SENDS; ++k) {
        int flag = 0;
        MPI_Test(&mpx_pending[k], &flag, MPI_STATUS_IGNORE);
        if (flag) slot = k;
    }
    if (slot == MPX_PENDING_SENDS) {
        // Every handle is in use: this send waits for its own completion.
        MPI_Send(buf, len, MPI_PACKED, rank, tag, c);
        return -1;
    }
    if (MPI_Isend(buf, len, MPI_PACKED, rank, tag, c, &mpx_pending[slot]) != MPI_SUCCESS) {
        mpx_pending[slot] = MPI_REQUEST_NULL;
        return -1;
    }
    return slot;
}

int mpx_send_done(int handle, int wait) {
    if (handle < 0 || handle >= MPX_PENDING_SENDS || !mpx_pending_ready ||
        mpx_pending[handle] == MPI_REQUEST_NULL)
        return 1;
    if (wait) {
        MPI_Wait(&mpx_pending[handle], MPI_STATUS_IGNORE);
        return 1;
    }
    int flag = 0;
    MPI_Test(&mpx_pending[handle], &flag, MPI_STATUS_IGNORE);
    return flag ? 1 : 0;
}

void mpx_send_abandon(int handle) {
    if (handle < 0 || handle >= MPX_PENDING_SENDS || !mpx_pending_ready ||
        mpx_pending[handle] == MPI_REQUEST_NULL)
        return;
    MPI_Request_free(&mpx_pending[handle]);
    mpx_pending[handle] = MPI_REQUEST_NULL;
}

// The copied sends not yet known to be over. A member's list outlives its jobs: a message to
// a task that ended is received (and dropped) by that task's member when its job is over.
struct mpx_copied_send {
    MPI_Request req;
    std::vector<char> bytes;
};
static std::vector<mpx_copied_send> mpx_copied;

int mpx_isend_copy(int comm, int rank, int tag, const void* buf, int len) {
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return MPI_ERR_COMM;
    if (len < 0) return MPI_ERR_COUNT;
    mpx_copied_send s{MPI_REQUEST_NULL, std::vector<char>(static_cast<size_t>(len) + 1)};
    if (len > 0) std::memcpy(s.bytes.data(), buf, static_cast<size_t>(len));
    const int rc =
        MPI_Isend(s.bytes.data(), len, MPI_PACKED, mpx_to_context(comm, rank), tag, c, &s.req);
    if (rc != MPI_SUCCESS) return rc;
    // (The vector's bytes stay where they are when the record moves.)
    mpx_copied.push_back(std::move(s));
    return 0;
}

void mpx_post_each(int comm, const int* ranks, int n, int tag, const void* buf, int len) {
    if (mpx_relayed) {
        relay_post_each(comm, ranks, n, tag, buf, len);
        return;
    }
    mpx_copied_sends_settle();
    for (int i = 0; i < n; ++i) mpx_isend_copy(comm, ranks[i], tag, buf, len);
}

void mpx_copied_sends_settle() {
    for (size_t k = 0; k < mpx_copied.size();) {
        int flag = 0;
        if (MPI_Test(&mpx_copied[k].req, &flag, MPI_STATUS_IGNORE) != MPI_SUCCESS || flag) {
            mpx_copied.erase(mpx_copied.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        ++k;
    }
}

int mpx_iprobe(int comm, int rank, int tag, mpx_status* st) {
    if (mpx_relayed) return relay_iprobe(comm, rank, tag, st);
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return -1;
    int flag = 0;
    MPI_Status status;
    const int from = rank == MPX_ANY ? MPI_ANY_SOURCE : mpx_to_context(comm, rank);
    const int which = tag == MPX_ANY ? MPI_ANY_TAG : tag;
    int source = -1;
    for (;;) {
        int rc = MPI_Iprobe(from, which, c, &flag, &status);
        if (rc != MPI_SUCCESS) return -1;
        if (!flag) return 0;
        source = mpx_from_context(comm, status.MPI_SOURCE);
        if (source >= 0) break;
        // (A message of an earlier job on the context: read and dropped.)
        int bytes = 0;
        MPI_Get_count(&status, MPI_CHAR, &bytes);
        std::vector<char> drop(static_cast<size_t>(bytes) + 1);
        MPI_Recv(drop.data(), bytes, MPI_PACKED, status.MPI_SOURCE, status.MPI_TAG, c,
                 MPI_STATUS_IGNORE);
    }
    if (st) {
        int bytes = 0;
        MPI_Get_count(&status, MPI_CHAR, &bytes);
        st->source = source;
        st->tag = status.MPI_TAG;
        st->bytes = bytes;
    }
    return 1;
}

int mpx_probe_recv(int comm, int rank, int tag, mpx_status* st, std::vector<char>& out) {
    if (mpx_relayed) return relay_probe_recv(comm, rank, tag, st, out);
    const int r = mpx_iprobe(comm, rank, tag, st);
    if (r != 1) return r;
    out.resize(static_cast<size_t>(st->bytes) + 1);
    return mpx_recv(comm, st->source, st->tag, out.data(), st->bytes) == 0 ? 1 : -1;
}

int mpx_recv(int comm, int rank, int tag, void* buf, int len) {
    if (mpx_relayed) return relay_recv(comm, rank, tag, buf, len);
    MPI_Comm c = mpx_comm_of(comm);
    if (c == MPI_COMM_NULL) return MPI_ERR_COMM;
    const int from = rank == MPX_ANY ? MPI_ANY_SOURCE : mpx_to_context(comm, rank);
    const int which = tag == MPX_ANY ? MPI_ANY_TAG : tag;
    if (!mpx_sender_lost || rank == MPX_ANY)
        return MPI_Recv(buf, len, MPI_PACKED, from, which, c, MPI_STATUS_IGNORE);
    // The message is taken in while the sender is looked at: one that died while its message
    // was coming in leaves this receive with an error, its buffer abandoned (nothing more
    // comes from a dead process).
    MPI_Request req;
    int rc = MPI_Irecv(buf, len, MPI_PACKED, from, which, c, &req);
    if (rc != MPI_SUCCESS) return rc;
    return mpx_wait_request(req, MPI_ERR_OTHER,
                            [&](int turns) { return mpx_peer_lost(comm, rank, turns); });
}

int mpx_spawn(const char* path, char** argv, int n, const char* hostfile, int* errcodes,
              int* slot) {
    *slot = MPX_NONE;
    if (mpx_relayed) return MPI_ERR_SPAWN;
    MPI_Info info = MPI_INFO_NULL;
    if (hostfile) {
        MPI_Info_create(&info);
        MPI_Info_set(info, "add-hostfile", hostfile);
        MPI_Info_set(info, "map_by", "node");
    }
    MPI_Comm inter = MPI_COMM_NULL;
    int rc = MPI_Comm_spawn(path, argv, n, info, 0, MPI_COMM_SELF, &inter, errcodes);
    if (info != MPI_INFO_NULL) MPI_Info_free(&info);
    if (rc == MPI_SUCCESS && inter != MPI_COMM_NULL) *slot = mpx_new_slot(inter);
    return rc;
}

int mpx_is_spawn_error(int code) {
    int cls = code;
    if (code != MPI_SUCCESS) MPI_Error_class(code, &cls);
    return cls == MPI_ERR_SPAWN;
}

void mpx_error_text(int code, char* buf, int cap) {
    char text[MPI_MAX_ERROR_STRING + 1] = "";
    int len = 0;
    if (MPI_Error_string(code, text, &len) != MPI_SUCCESS) len = 0;
    text[len] = 0;
    // The library's class of error, and the innermost line of its stack without the place.
    std::string first(text, std::strcspn(text, "\n"));
    size_t stack = first.find(", error stack:");
    if (stack != std::string::npos) first.erase(stack);
    std::string last(std::strrchr(text, '\n') ? std::strrchr(text, '\n') + 1 : "");
    size_t place = last.find("): ");
    if (place != std::string::npos) last.erase(0, place + 3);
    size_t lead = first.find_first_not_of(' ');
    first.erase(0, lead == std::string::npos ? first.size() : lead);
    if (!last.empty()) first += (first.empty() ? "" : ": ") + last;
    std::snprintf(buf, static_cast<size_t>(cap), "%s", first.c_str());
}

int mpx_make_contexts(const int* world_ranks, int n, int tag) {
    if (!mpx_contexts.empty()) return 0;
    MPI_Group world, group;
    MPI_Comm_group(MPI_COMM_WORLD, &world);
    MPI_Group_incl(world, n, const_cast<int*>(world_ranks), &group);
    MPI_Comm base = MPI_COMM_NULL;
    int rc = MPI_Comm_create_group(MPI_COMM_WORLD, group, tag, &base);
    MPI_Group_free(&group);
    MPI_Group_free(&world);
    if (rc != MPI_SUCCESS || base == MPI_COMM_NULL) return rc != MPI_SUCCESS ? rc : MPI_ERR_COMM;
    MPI_Comm_set_errhandler(base, MPI_ERRORS_RETURN);
    std::vector<MPI_Comm> made{base};
    for (int i = 1; i < 2 * MPX_CONTEXT_PAIRS; ++i) {
        MPI_Comm c = MPI_COMM_NULL;
        rc = MPI_Comm_dup(base, &c);
        if (rc != MPI_SUCCESS) return rc;
        MPI_Comm_set_errhandler(c, MPI_ERRORS_RETURN);
        made.push_back(c);
    }
    mpx_contexts = made;
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    mpx_context_rank.assign(static_cast<size_t>(size), -1);
    for (int i = 0; i < n; ++i)
        if (world_ranks[i] >= 0 && world_ranks[i] < size)
            mpx_context_rank[static_cast<size_t>(world_ranks[i])] = i;
    return 0;
}

// A view of the context of the tag's pair (the sisters' one, or the one of a master and its
// tasks) over the given world ranks; the caller is among the local ones.
static int mpx_new_view(const int* local, int nlocal, const int* remote, int nremote, int tag,
                        int* slot) {
    *slot = MPX_NONE;
    if (mpx_relayed || mpx_contexts.empty() || tag < 0) return MPI_ERR_COMM;
    const int pair = tag % MPX_CONTEXT_PAIRS;
    const bool inter = remote != nullptr;
    MPI_Comm c = mpx_contexts[static_cast<size_t>(2 * pair + (inter ? 0 : 1))];
    mpx_view v;
    v.on = true;
    v.inter = inter;
    int me = -1;
    MPI_Comm_rank(MPI_COMM_WORLD, &me);
    auto context_ranks = [&](const int* w, int n, std::vector<int>& out) {
        for (int i = 0; i < n; ++i) {
            const int r = w[i] >= 0 && w[i] < static_cast<int>(mpx_context_rank.size())
                              ? mpx_context_rank[static_cast<size_t>(w[i])]
                              : -1;
            if (r < 0) return false;
            if (w[i] == me) v.me = i;
            out.push_back(r);
        }
        return true;
    };
    if (!context_ranks(local, nlocal, v.local) || v.me < 0) return MPI_ERR_RANK;
    const int own = v.me;
    if (inter && !context_ranks(remote, nremote, v.remote)) return MPI_ERR_RANK;
    v.me = own;
    mpx_table_init();
    for (int i = 2; i < MPX_MAX_COMMS; ++i)
        if (mpx_comms[i] == MPI_COMM_NULL) {
            mpx_comms[i] = c;
            mpx_views[i] = v;
            *slot = i;
            return 0;
        }
    return MPI_ERR_COMM;
}

int mpx_group_comm(const int* world_ranks, int n, int tag, int* slot) {
    return mpx_new_view(world_ranks, n, nullptr, 0, tag, slot);
}

int mpx_intercomm(const int* local, int nlocal, const int* remote, int nremote, int tag,
                  int* slot) {
    return mpx_new_view(local, nlocal, remote, nremote, tag, slot);
}

// A view is only forgotten: its context serves later jobs.
static bool mpx_drop_view(int slot) {
    if (!mpx_view_of(slot)) return false;
    mpx_views[slot] = mpx_view{};
    mpx_comms[slot] = MPI_COMM_NULL;
    return true;
}

void mpx_comm_free(int slot) {
    if (mpx_relayed) {
        relay_comm_query(RELAY_FREE, slot);
        return;
    }
    if (slot < 2 || slot >= MPX_MAX_COMMS || mpx_comms[slot] == MPI_COMM_NULL) return;
    if (mpx_drop_view(slot)) return;
    MPI_Comm_free(&mpx_comms[slot]);
    mpx_comms[slot] = MPI_COMM_NULL;
}

void mpx_comm_disconnect(int slot) {
    if (mpx_relayed) {
        relay_comm_query(RELAY_FREE, slot);
        return;
    }
    if (slot < 2 || slot >= MPX_MAX_COMMS || mpx_comms[slot] == MPI_COMM_NULL) return;
    if (mpx_drop_view(slot)) return;
    MPI_Comm_disconnect(&mpx_comms[slot]);
    mpx_comms[slot] = MPI_COMM_NULL;
}

}  // namespace zem
