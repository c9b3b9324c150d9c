// Both ends of the relay between a task and its pool member: fixed request and answer heads
// followed by the bytes of a message, over a local stream socket. A broken socket means the
// other end is gone: the task then ends at once, the member learns that its task ended.
#include "parallel/mpi_relay.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace zem {

// The task's end of the socket. It stays -1 until relay_connect sets it, so relay_connect must run
// before the other client functions.
static int relay_fd = -1;
// Indexes into the member's table of communicators, not the task's. They are filled from the
// answer to RELAY_HELLO.
static int relay_parent = MPX_NONE, relay_sisters = MPX_NONE;

// A stream socket may take only part of the bytes, so the loop goes on from where the last write
// stopped. A write of 0 counts as a failure, since trying again could loop for ever.
bool relay_write_all(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t w = write(fd, c, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        c += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The mirror of relay_write_all. A read of 0 means the other end was closed, and it gives false
// even when part of the n bytes has already arrived.
static bool relay_read_all(int fd, void* p, size_t n) {
    char* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t r = read(fd, c, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        c += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// --- Client ---------------------------------------------------------------------------------

// A task whose member is gone has nobody to answer to: it ends as a task whose parent died.
[[noreturn]] static void relay_lost() {
    // _exit runs no exit handlers and flushes no stdio buffers, so stderr is flushed by hand
    // first.
    std::fflush(stderr);
    _exit(0);
}

// One round trip: head, message, then a wait for the answer's head and bytes. The next request
// goes out only after the whole answer is read, which is how answers pair with requests without
// carrying a number. A broken socket does not return to the caller, so a negative rc comes from
// the request itself.
static relay_answer_head relay_call(relay_op op, int comm, int rank, int tag, const void* out,
                                    int len, double limit, void* in = nullptr, int cap = 0) {
    // The head travels as it lies in memory, so both ends must be built with the same layout of
    // the struct.
    relay_request_head h{op, comm, rank, tag, len, limit};
    if (!relay_write_all(relay_fd, &h, sizeof h)) relay_lost();
    if (len > 0 && !relay_write_all(relay_fd, out, static_cast<size_t>(len))) relay_lost();
    relay_answer_head a;
    if (!relay_read_all(relay_fd, &a, sizeof a)) relay_lost();
    if (a.len > 0) {
        // in must hold cap bytes. An answer shorter than cap fills only its beginning, and a.len
        // tells how much.
        if (a.len <= cap && in) {
            if (!relay_read_all(relay_fd, in, static_cast<size_t>(a.len))) relay_lost();
        } else {
            // An answer that does not fit is still read to its end: bytes left in the socket would
            // be taken for the head of the next answer.
            std::vector<char> drop(static_cast<size_t>(a.len));
            if (!relay_read_all(relay_fd, drop.data(), drop.size())) relay_lost();
            a.rc = -1;
        }
    }
    return a;
}

int relay_connect() {
    const char* v = std::getenv(RELAY_FD_VARIABLE);
    if (!v || !*v) return 0;
    // atoi stops at the colon, so "7:4321" gives descriptor 7 and, below, member 4321. Without a
    // colon member is 0 and the tie to the parent process is left out.
    relay_fd = std::atoi(v);
    // "FD:PID": the task ends with its member, the process PID, whichever way the member ends
    // (a task in a long search would find the relay broken only at its next call).
    const char* colon = std::strchr(v, ':');
    const long member = colon ? std::atol(colon + 1) : 0;
    // Removed so that programs started by this task do not inherit it and take themselves for
    // relayed tasks.
    unsetenv(RELAY_FD_VARIABLE);
    if (member > 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The order matters: a member that died before prctl would raise no signal, but the task
        // then has another parent already, which this test finds. Testing before prctl would leave
        // a gap between the two.
        if (getppid() != static_cast<pid_t>(member)) relay_lost();
    }
    // The launcher tells every process of its run of the death of any one by SIGUSR1, which
    // the members' MPI catches: a task, outside MPI, would die of it.
    std::signal(SIGUSR1, SIG_IGN);
    mpx_relayed = 1;
    relay_answer_head a = relay_call(RELAY_HELLO, 0, 0, 0, nullptr, 0, 0);
    relay_parent = a.a;
    relay_sisters = a.b;
    return 1;
}

int relay_parent_slot() { return relay_parent; }
int relay_sisters_slot() { return relay_sisters; }

// Returns when the member's mpx_send is over: 0 when sent, 1 when given up for the time limit or
// because keep_going said stop.
int relay_send(int comm, int rank, int tag, const void* buf, int len, double limit) {
    return relay_call(RELAY_SEND, comm, rank, tag, buf, len, limit).rc;
}

// Returns as soon as the member has copied the message and started the send, so buf may be reused
// at once.
int relay_isend(int comm, int rank, int tag, const void* buf, int len) {
    return relay_call(RELAY_ISEND, comm, rank, tag, buf, len, 0).rc;
}

// The bytes of a request for several ranks: the ranks, then the message.
static std::vector<char> ranks_then_message(const int* ranks, int n, const void* buf, int len) {
    // With 3 ranks and a message of 10 bytes this makes 12 + 10 = 22 bytes. The request's len is
    // then 22, and the server finds the message's length again as 22 - 12.
    std::vector<char> out(sizeof(int32_t) * static_cast<size_t>(n) + static_cast<size_t>(len));
    for (int i = 0; i < n; ++i) {
        const int32_t r = ranks[i];
        std::memcpy(out.data() + sizeof r * static_cast<size_t>(i), &r, sizeof r);
    }
    if (len > 0) std::memcpy(out.data() + sizeof(int32_t) * static_cast<size_t>(n), buf, len);
    return out;
}

// The answer's bytes: a gone flag per rank.
int relay_send_each(int comm, const int* ranks, int n, int tag, const void* buf, int len,
                    double limit, int* gone) {
    const std::vector<char> out = ranks_then_message(ranks, n, buf, len);
    std::vector<int32_t> flags(static_cast<size_t>(n), 0);
    relay_answer_head a =
        relay_call(RELAY_SEND_EACH, comm, n, tag, out.data(), static_cast<int>(out.size()), limit,
                   flags.data(), static_cast<int>(sizeof(int32_t)) * n);
    // An answer without bytes, as for a refused request, marks no rank as gone; rc then carries
    // the error.
    for (int i = 0; i < n; ++i) gone[i] = a.len > 0 ? flags[static_cast<size_t>(i)] : 0;
    return a.rc;
}

// Does not go through relay_call, which would wait for an answer that the server does not send for
// this request.
void relay_post_each(int comm, const int* ranks, int n, int tag, const void* buf, int len) {
    if (n <= 0) return;
    const std::vector<char> out = ranks_then_message(ranks, n, buf, len);
    relay_request_head h{RELAY_POST_EACH, comm, n, tag, static_cast<int32_t>(out.size()), 0};
    if (!relay_write_all(relay_fd, &h, sizeof h)) relay_lost();
    if (!relay_write_all(relay_fd, out.data(), out.size())) relay_lost();
}

// The messages brought over by one request beyond the one asked for, oldest first.
struct relay_kept {
    int comm, source, tag;
    std::vector<char> bytes;
};
// The member has already received these from MPI and cannot find them again. Probes and receipts
// must therefore look here before they ask it.
static std::deque<relay_kept> relay_kept_msgs;

// Searches from the front, so the oldest match wins and messages of one source and tag come out in
// the order they were sent. Returns end() when nothing matches.
static std::deque<relay_kept>::iterator relay_kept_match(int comm, int rank, int tag) {
    auto k = relay_kept_msgs.begin();
    for (; k != relay_kept_msgs.end(); ++k)
        if (k->comm == comm && (rank == MPX_ANY || k->source == rank) &&
            (tag == MPX_ANY || k->tag == tag))
            break;
    return k;
}

int relay_iprobe(int comm, int rank, int tag, mpx_status* st) {
    auto k = relay_kept_match(comm, rank, tag);
    // The message stays in the queue, so that the receipt following this probe finds it there.
    if (k != relay_kept_msgs.end()) {
        if (st) *st = mpx_status{k->source, k->tag, static_cast<int>(k->bytes.size())};
        return 1;
    }
    relay_answer_head a = relay_call(RELAY_IPROBE, comm, rank, tag, nullptr, 0, 0);
    // a.a, a.b and a.c hold source, tag and size only when rc is 1, so *st is left untouched
    // otherwise.
    if (a.rc == 1 && st) *st = mpx_status{a.a, a.b, a.c};
    return a.rc;
}

// The answer to RELAY_PROBE_RECV: rc messages, each a head of source, tag and size and its
// bytes.
int relay_probe_recv(int comm, int rank, int tag, mpx_status* st, std::vector<char>& out) {
    auto k = relay_kept_match(comm, rank, tag);
    if (k != relay_kept_msgs.end()) {
        *st = mpx_status{k->source, k->tag, static_cast<int>(k->bytes.size())};
        out.assign(k->bytes.begin(), k->bytes.end());
        // One zero byte follows the message and is not counted in st->bytes. The direct path in
        // mpx_probe_recv also makes out one byte longer than the message.
        out.push_back(0);
        relay_kept_msgs.erase(k);
        return 1;
    }
    relay_request_head h{RELAY_PROBE_RECV, comm, rank, tag, 0, 0};
    if (!relay_write_all(relay_fd, &h, sizeof h)) relay_lost();
    relay_answer_head a;
    if (!relay_read_all(relay_fd, &a, sizeof a)) relay_lost();
    // The size is not known beforehand, so relay_call with its fixed buffer does not serve here.
    // The bytes are read before rc is looked at, to leave the socket at the next head.
    std::vector<char> all(static_cast<size_t>(a.len > 0 ? a.len : 0));
    if (a.len > 0 && !relay_read_all(relay_fd, all.data(), all.size())) relay_lost();
    if (a.rc <= 0) return a.rc;
    size_t at = 0;
    // Messages of 5 and 7 bytes come as 12 + 5 + 12 + 7 = 36 bytes: at goes 0, 12, 17, 29, 36.
    // Both size tests keep a head or message that runs past the end from being read.
    for (int m = 0; m < a.rc; ++m) {
        int32_t head[3];
        if (at + sizeof head > all.size()) return -1;
        std::memcpy(head, all.data() + at, sizeof head);
        at += sizeof head;
        const size_t n = static_cast<size_t>(head[2] > 0 ? head[2] : 0);
        if (at + n > all.size()) return -1;
        if (m == 0) {
            *st = mpx_status{head[0], head[1], head[2]};
            out.assign(all.data() + at, all.data() + at + n);
            out.push_back(0);
        } else {
            // The heads carry no communicator, as one request concerns a single one; comm is added
            // here for later matching.
            relay_kept_msgs.push_back(relay_kept{
                comm, head[0], head[1], std::vector<char>(all.data() + at, all.data() + at + n)});
        }
        at += n;
    }
    return 1;
}

int relay_recv(int comm, int rank, int tag, void* buf, int len) {
    auto k = relay_kept_match(comm, rank, tag);
    if (k != relay_kept_msgs.end()) {
        const size_t n = std::min(k->bytes.size(), static_cast<size_t>(len > 0 ? len : 0));
        if (n) std::memcpy(buf, k->bytes.data(), n);
        relay_kept_msgs.erase(k);
        return 0;
    }
    // The request's len counts its payload, so the size of the caller's buffer travels as a
    // payload of its own, 4 bytes long.
    int32_t want = len;
    return relay_call(RELAY_RECV, comm, rank, tag, &want, sizeof want, 0, buf, len).rc;
}

int relay_comm_query(relay_op op, int comm) {
    // Messages kept for a communicator given back are dropped with it.
    if (op == RELAY_FREE)
        for (auto k = relay_kept_msgs.begin(); k != relay_kept_msgs.end();)
            k = k->comm == comm ? relay_kept_msgs.erase(k) : k + 1;
    // The member may give a freed index to a new communicator. Messages still kept under it would
    // then match the new one, which is why they were dropped first.
    return relay_call(op, comm, 0, 0, nullptr, 0, 0).rc;
}

int relay_processor_name(char* buf, int cap) {
    // The name comes without a terminator, so one byte of buf is held back for it. A name longer
    // than cap - 1 gives rc -1 and so an empty string; cap must be at least 1.
    relay_answer_head a = relay_call(RELAY_NAME, 0, 0, 0, nullptr, 0, 0, buf, cap - 1);
    int n = a.rc < 0 ? 0 : a.len;
    buf[n] = 0;
    return n;
}

// The count travels in the rank field and the role in the tag field, where the server's
// RELAY_MEMBERS case reads them.
int relay_members(int n, int role, int* slot, int* free, int* ctag) {
    relay_answer_head a = relay_call(RELAY_MEMBERS, 0, n, role, nullptr, 0, 0);
    *slot = a.a;
    *free = a.b;
    *ctag = a.c;
    return a.rc;
}

// --- Server ---------------------------------------------------------------------------------

// The n ranks at the head of a request's bytes (ranks_then_message); false when they are not
// there. *head: where the message begins.
static bool ranks_of_request(const std::vector<char>& in, int n, std::vector<int>* ranks,
                             size_t* head) {
    *head = sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 0);
    // An empty message is allowed: 3 ranks need 12 bytes, and a request of exactly 12 passes with
    // *head at its end.
    if (n <= 0 || *head > in.size()) return false;
    ranks->assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        int32_t r = 0;
        std::memcpy(&r, in.data() + sizeof r * static_cast<size_t>(i), sizeof r);
        (*ranks)[static_cast<size_t>(i)] = r;
    }
    return true;
}

// payload is not touched when a.len is 0 or less, so answers made of a head alone may pass an
// empty vector's data.
static bool relay_answer(int fd, relay_answer_head a, const void* payload) {
    if (!relay_write_all(fd, &a, sizeof a)) return false;
    return a.len <= 0 || relay_write_all(fd, payload, static_cast<size_t>(a.len));
}

// Reads the head and the whole payload before it looks at op. An unknown request or a bad list of
// ranks thus leaves the stream at the next head, and the task can go on.
int relay_serve_one(const relay_server_rec& srv) {
    relay_request_head h;
    if (!relay_read_all(srv.fd, &h, sizeof h)) return 0;
    // A negative length would turn into a huge size for the vector below; the connection is
    // treated as ended instead.
    if (h.len < 0) return 0;
    std::vector<char> in(static_cast<size_t>(h.len));
    if (h.len > 0 && !relay_read_all(srv.fd, in.data(), in.size())) return 0;
    relay_answer_head a{0, 0, 0, 0, 0};
    std::vector<char> out;
    switch (h.op) {
    case RELAY_HELLO:
        a.a = srv.parent_slot;
        a.b = srv.sisters_slot;
        break;
    case RELAY_SEND:
        a.rc = mpx_send(h.comm, h.rank, h.tag, in.data(), h.len, h.limit, srv.keep_going);
        break;
    case RELAY_ISEND:
        // in is gone when this function returns, while the send may still be under way, so the
        // variant that keeps its own copy is needed.
        a.rc = mpx_isend_copy(h.comm, h.rank, h.tag, in.data(), h.len);
        break;
    case RELAY_SEND_EACH: {
        // h.rank ranks first, then the message.
        const int n = h.rank;
        std::vector<int> ranks;
        size_t head = 0;
        if (!ranks_of_request(in, n, &ranks, &head)) {
            a.rc = -1;
            break;
        }
        std::vector<int> gone(static_cast<size_t>(n), 0);
        a.rc =
            mpx_send_each(h.comm, ranks.data(), n, h.tag, in.data() + head,
                          static_cast<int>(in.size() - head), h.limit, srv.keep_going, gone.data());
        // The flags take 4 bytes per rank, as the ranks did, so head is also the size of the
        // answer.
        out.resize(head);
        for (int i = 0; i < n; ++i) {
            const int32_t g = gone[static_cast<size_t>(i)];
            std::memcpy(out.data() + sizeof g * static_cast<size_t>(i), &g, sizeof g);
        }
        a.len = static_cast<int32_t>(head);
        break;
    }
    case RELAY_POST_EACH: {
        // h.rank ranks first, then the message; nothing is answered.
        std::vector<int> ranks;
        size_t head = 0;
        // A request whose ranks are not there is dropped without a word: an answer would be taken
        // by the task for that of its next request.
        if (ranks_of_request(in, h.rank, &ranks, &head))
            mpx_post_each(h.comm, ranks.data(), h.rank, h.tag, in.data() + head,
                          static_cast<int>(in.size() - head));
        return 1;
    }
    case RELAY_PROBE_RECV: {
        // At most 64 messages or some 1 MB at once: the rest wait for the next request.
        constexpr int most = 64;
        constexpr size_t bound = size_t{1} << 20;
        std::vector<char> one;
        // The bound is tested before a message is taken, not after. With 1000000 bytes collected,
        // one of 500000 still goes in whole and makes 1500012 with its head.
        while (a.rc < most && out.size() < bound) {
            mpx_status st{0, 0, 0};
            const int r = mpx_probe_recv(h.comm, h.rank, h.tag, &st, one);
            if (r != 1) {
                // An error after the first message is not reported here: the messages already
                // received exist only in out and must reach the task. The next request meets the
                // error if it lasts.
                if (r < 0 && a.rc == 0) a.rc = r;
                break;
            }
            const int32_t mhead[3] = {st.source, st.tag, st.bytes};
            const char* mh = reinterpret_cast<const char*>(mhead);
            out.insert(out.end(), mh, mh + sizeof mhead);
            // one is a byte longer than the message, so its length comes from st.bytes and not
            // from one.size().
            out.insert(out.end(), one.data(), one.data() + st.bytes);
            ++a.rc;
        }
        a.len = static_cast<int32_t>(out.size());
        break;
    }
    case RELAY_IPROBE: {
        mpx_status st{0, 0, 0};
        a.rc = mpx_iprobe(h.comm, h.rank, h.tag, &st);
        a.a = st.source;
        a.b = st.tag;
        a.c = st.bytes;
        break;
    }
    case RELAY_RECV: {
        int32_t want = 0;
        if (in.size() == sizeof want) std::memcpy(&want, in.data(), sizeof want);
        out.resize(static_cast<size_t>(want > 0 ? want : 0));
        a.rc = mpx_recv(h.comm, h.rank, h.tag, out.data(), want);
        // All want bytes go back even when the receive failed; the task judges by rc. They fit
        // exactly, as the task passes the same number as its cap.
        a.len = want;
        break;
    }
    case RELAY_RANK:
        a.rc = mpx_rank(h.comm);
        break;
    case RELAY_SIZE:
        a.rc = mpx_size(h.comm);
        break;
    case RELAY_REMOTE_SIZE:
        a.rc = mpx_remote_size(h.comm);
        break;
    case RELAY_FREE:
        // Called while the index still names the communicator; after mpx_comm_free it may be given
        // to another.
        if (srv.freed) srv.freed(h.comm);
        mpx_comm_free(h.comm);
        break;
    case RELAY_NAME: {
        char name[256];
        a.len = mpx_processor_name(name, sizeof name);
        out.assign(name, name + a.len);
        break;
    }
    case RELAY_MEMBERS: {
        int slot = MPX_NONE, free = 0, ctag = 0;
        // Without a members function the task is granted 0 members and gets MPX_NONE as its slot.
        a.rc = srv.members ? srv.members(h.rank, h.tag, &slot, &free, &ctag) : 0;
        a.a = slot;
        a.b = free;
        a.c = ctag;
        break;
    }
    default:
        // Still answered, because a task that uses relay_call waits for a head.
        a.rc = -1;
        break;
    }
    return relay_answer(srv.fd, a, out.data()) ? 1 : 0;
}

}  // namespace zem
