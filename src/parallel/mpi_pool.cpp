// The pool of tasks that an MPI launcher starts with the master ("mpiexec -n 1 zem ... : -n K
// zem mpi_slaveproc"): the launcher's MPI has no dynamic processes, so each member waits for
// the master to hand it to a job. A member then starts the task as a new process of this
// program and serves the task's MPI calls (mpi_relay.h); when the job's master releases it,
// it returns to the pool. Only world rank 0 keeps the pool's table. A member is handed out with
// a role: a job's task, or one member on each host of the pool as a disk-data writer or a
// counter of the host's processors. A member whose task dies tells the task's master. Rank 0
// and each member hold a lifeline (pool_lifeline.h): rank 0 gives up a member whose line
// closed (its tasks with it), and a member whose line to rank 0 closed ends at once, its
// tasks with it. A member without a line is pinged when the launcher says that a process of
// the run died, and given up when it does not answer.
#include "parallel/launcher_guard.h"
#include "parallel/mpi_relay.h"
#include "parallel/pool_lifeline.h"
#include "parallel/pzem.h"
#include "interp/output.h"
#include "interp/progress.h"
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem {

// Pool messages on the world communicator (rank 0 and the members) and, for the release, on
// the job's intercommunicator.
enum : int {
    POOL_READY = 31001,
    POOL_ASSIGN = 31002,
    POOL_REQUEST = 31003,
    POOL_ANSWER = 31004,
    POOL_FREE = 31005,
    POOL_END = 31006,
    POOL_RELEASE = 31007,
    POOL_BYE = 31008,
    POOL_RETURNING = 31009,
    POOL_TASK_LOST = TAG_TASK_LOST,  // member to the job's master and sisters: its task died
    POOL_PING = 31011,               // rank 0 to a member: are you there?
    POOL_PONG = 31012,               // the member's answer
    POOL_LINE = 31013,               // rank 0 to a member: where its lifeline connects
    POOL_ACCEPT = 31014,             // a member to rank 0: it took its assignment, and waits
    POOL_GO = 31015,                 // rank 0 to the members of a grant: set the job up
    POOL_CANCEL = 31016,             // rank 0 to the members of a grant: it is called off
    POOL_FORMED = 31017,             // a member to rank 0: the sisters' communicator is made
    POOL_JOIN = 31018,               // rank 0 to the members of a grant: join the job's master
    POOL_JOINED = 31019,             // a member to rank 0: it joined the job's master
    POOL_ORPHAN = 31020,             // rank 0 to a member: its job's master (a member) is lost
    POOL_CONTEXTS = 31021,           // rank 0 to the members: the pool's ranks, to make the
                                     // jobs' contexts with
};

// The word of the pool's end: the members end MPI, or (a process of the run died) skip its
// end, which would wait for the dead process for ever.
enum : int32_t { POOL_END_FINALIZE = 1, POOL_END_SKIP = 2 };

// A member is free, busy with a job, or returning: its task has ended and it waits for its
// job's master to release it. A member's returning and free messages name the job they end
// (its communicator tag): MPI does not keep messages of two tags in order, so a returning
// message read after the free one that followed it must not mark a free member as returning
// (it would never be handed out again). A lost member (it did not answer a ping) is never
// handed out again.
enum class pool_state : int { free, busy, returning, lost };
struct pool_member_rec {
    int rank;
    pool_state state;
    std::string host;      // the processor name the member reported when it was ready
    int ctag = -1;         // the tag of the job it was last handed to
    double pinged = 0;     // when the ping not yet answered was sent (0: none)
    int line = -1;         // rank 0's end of the member's lifeline (-1: none)
    double line_told = 0;  // when the member was last told where its line connects
    int joining = -1;      // the member whose sub-job it was told to join and has not yet
    int serving = 0;       // the requester of the job it was last handed to
};
static std::vector<pool_member_rec> pool_members;
// Rank 0's listener for the members' lifelines and the token they greet it with.
static int pool_listener = -1;
static uint64_t pool_token = 0;
static int pool_next_tag = 1000;
static int pool_started = 0;
// The jobs this process began with members of the pool: the communicator, its tag and (rank
// 0) the members, returning once released; and the tasks known to have died.
struct pool_job_rec {
    int slot;
    int ctag;
    std::vector<int32_t> ranks;
    std::vector<uint8_t> lost;
};
static std::vector<pool_job_rec> pool_jobs;
// Requests of tasks for members, kept while enough members are returning to meet them.
struct pool_request_rec {
    int source;
    int n;
    int role;
};
static std::vector<pool_request_rec> pool_requests;

static void pool_send_ints(int rank, int tag, const std::vector<int32_t>& v) {
    mpx_send(MPX_WORLD, rank, tag, v.data(), static_cast<int>(v.size() * sizeof(int32_t)));
}

static std::vector<int32_t> pool_recv_ints(int comm, int rank, int tag) {
    mpx_status st{0, 0, 0};
    std::vector<int32_t> v;
    if (mpx_iprobe(comm, rank, tag, &st) != 1) return v;
    v.resize(static_cast<size_t>(st.bytes) / sizeof(int32_t));
    std::vector<char> raw(static_cast<size_t>(st.bytes));
    mpx_recv(comm, st.source, st.tag, raw.data(), st.bytes);
    std::memcpy(v.data(), raw.data(), v.size() * sizeof(int32_t));
    return v;
}

// Reads and drops one waiting message of a communicator: its tag, or -1 when none waits.
static int pool_drop_waiting(int comm) {
    mpx_status st{0, 0, 0};
    if (mpx_iprobe(comm, MPX_ANY, MPX_ANY, &st) != 1) return -1;
    std::vector<char> drop(static_cast<size_t>(st.bytes) + 1);
    mpx_recv(comm, st.source, st.tag, drop.data(), st.bytes);
    return st.tag;
}

int pool_available() { return pool_started && !pool_members.empty(); }

// --- Rank 0: the pool's table -----------------------------------------------------------------

static pool_member_rec* pool_member(int rank) {
    for (pool_member_rec& m : pool_members)
        if (m.rank == rank) return &m;
    return nullptr;
}

// A member's message about the end of a job: only one about the job it was last handed to
// counts, a member returns only from being busy, and a lost member stays lost (what it sent
// before it died may be read after its death was found).
static void pool_member_says(int rank, pool_state state, const std::vector<int32_t>& v) {
    pool_member_rec* m = pool_member(rank);
    if (!m || v.empty() || v[0] != m->ctag || m->state == pool_state::lost) return;
    if (state == pool_state::returning && m->state != pool_state::busy) return;
    m->state = state;
    m->joining = -1;
}

// The members (never the requester itself) that could be handed out now (free ones) or once
// the returning ones are back: for tasks every such member; in the other roles one on each host.
static std::vector<int32_t> pool_pick(int role, int requester, bool with_returning) {
    std::vector<int32_t> ranks;
    std::vector<const std::string*> hosts;
    for (const pool_member_rec& m : pool_members) {
        if (m.rank == requester) continue;
        if (m.state != pool_state::free && !(with_returning && m.state == pool_state::returning))
            continue;
        if (role != POOL_ROLE_TASK) {
            bool seen = false;
            for (const std::string* h : hosts) seen = seen || *h == m.host;
            if (seen) continue;
            hosts.push_back(&m.host);
        }
        ranks.push_back(m.rank);
    }
    return ranks;
}

// The members a request wants: n tasks, or one on each host of the pool.
static int pool_wanted(int role, int n, int requester) {
    if (role == POOL_ROLE_TASK) return n;
    std::vector<const std::string*> hosts;
    for (const pool_member_rec& m : pool_members) {
        if (m.rank == requester || m.state == pool_state::lost) continue;
        bool seen = false;
        for (const std::string* h : hosts) seen = seen || *h == m.host;
        if (!seen) hosts.push_back(&m.host);
    }
    return static_cast<int>(hosts.size());
}

static bool pool_confirm(const std::vector<int32_t>& ranks, int ctag);

// A job's tag picks the contexts its communicators use (mpx_intercomm): the next tag whose
// pair no job running now holds (the jobs of rank 0, and those whose members are not yet
// free again, sub-jobs of members included).
static int pool_take_tag() {
    for (int tries = 0;; ++tries) {
        const int tag = pool_next_tag;
        pool_next_tag = pool_next_tag >= 29000 ? 1000 : pool_next_tag + 1;
        bool held = false;
        for (const pool_member_rec& m : pool_members)
            held = held || ((m.state == pool_state::busy || m.state == pool_state::returning) &&
                            m.ctag % MPX_CONTEXT_PAIRS == tag % MPX_CONTEXT_PAIRS);
        for (const pool_job_rec& j : pool_jobs)
            held = held || j.ctag % MPX_CONTEXT_PAIRS == tag % MPX_CONTEXT_PAIRS;
        if (!held || tries >= MPX_CONTEXT_PAIRS) return tag;
    }
}
static int pool_formed(const std::vector<int32_t>& ranks, int ctag, int requester);
static void pool_send_member(int rank, int tag, const void* buf, int len);

// Hands the first n members picked (free ones) to a job of the requester, in the given role.
// Every member handed out must have said that it took its assignment before anyone sets the
// job's communicators up (a collective set-up would wait for ever for a dead member), and
// that it made the sisters' communicator before the requester joins them: when one of them is
// found lost instead, the grant is called off and made again of the members left.
// The number handed out; 0 when the members left are too few.
static int pool_grant(int n, int requester, int role, std::vector<int32_t>& ranks, int* ctag) {
    for (;;) {
        // (A requester found lost meanwhile gets nothing: the members stay free.)
        const pool_member_rec* asker = requester > 0 ? pool_member(requester) : nullptr;
        if (asker && asker->state == pool_state::lost) return 0;
        ranks = pool_pick(role, requester, false);
        if (ranks.empty() || (role == POOL_ROLE_TASK && static_cast<int>(ranks.size()) < n))
            return 0;
        if (static_cast<int>(ranks.size()) > n) ranks.resize(static_cast<size_t>(n));
        *ctag = pool_take_tag();
        for (int32_t r : ranks)
            if (pool_member_rec* m = pool_member(r)) {
                m->state = pool_state::busy;
                m->ctag = *ctag;
                m->serving = requester;
            }
        std::vector<int32_t> assign{requester, static_cast<int32_t>(ranks.size()), *ctag, role};
        assign.insert(assign.end(), ranks.begin(), ranks.end());
        for (int32_t r : ranks)
            pool_send_member(r, POOL_ASSIGN, assign.data(),
                             static_cast<int>(assign.size() * sizeof(int32_t)));
        if (pool_confirm(ranks, *ctag)) {
            const int formed = pool_formed(ranks, *ctag, requester);
            if (formed > 0) return static_cast<int>(ranks.size());
            if (formed < 0) return 0;
        }
        // Writers and counters: one on each host that has a member left.
        if (role != POOL_ROLE_TASK) n = pool_wanted(role, n, requester);
    }
}

// Whether a request can be met now (1), may be once returning members are back (0), or
// cannot (-1). Writers and counters are handed out on the hosts that have a free member when
// waiting does not bring more of them.
static int pool_can_meet(int role, int want, int requester) {
    int free = static_cast<int>(pool_pick(role, requester, false).size());
    int coming = static_cast<int>(pool_pick(role, requester, true).size());
    if (want <= 0) return -1;
    if (free >= want) return 1;
    if (role == POOL_ROLE_TASK) return coming >= want ? 0 : -1;
    if (coming > free) return 0;
    return free > 0 ? 1 : -1;
}

// A task's request is answered when enough members are free, or refused when not even the
// returning ones would be enough; otherwise it waits for them. The answer's third number is
// the members that were free, or in the other roles the number of hosts.
static bool pool_answer(const pool_request_rec& r) {
    const pool_member_rec* asker = pool_member(r.source);
    if (!asker || asker->state == pool_state::lost) return true;  // nobody to answer
    int want = pool_wanted(r.role, r.n, r.source);
    int meet = pool_can_meet(r.role, want, r.source);
    if (meet == 0) return false;
    std::vector<int32_t> ranks;
    int ctag = 0, got = 0;
    if (meet > 0) got = pool_grant(want, r.source, r.role, ranks, &ctag);
    if (got <= 0) ranks.clear();
    int free = r.role != POOL_ROLE_TASK
                   ? want
                   : static_cast<int>(pool_pick(r.role, r.source, false).size()) + got;
    std::vector<int32_t> answer{got, ctag, free};
    answer.insert(answer.end(), ranks.begin(), ranks.end());
    pool_send_ints(r.source, POOL_ANSWER, answer);
    return true;
}

// ---- Rank 0: the members' liveness -----------------------------------------------------------

// How long a member may leave a ping unanswered: members answer between their short naps.
constexpr double PING_LIMIT = 3.0;
// How often a member without a lifeline is told again where it connects.
constexpr double LINE_RETELL = 5.0;
static void pool_tell_line(pool_member_rec& m, double limit);
static int notices_seen = 0;

// The members that said they joined the sub-job they were told to join.
static void pool_read_joined() {
    mpx_status st{0, 0, 0};
    while (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_JOINED, &st) == 1) {
        const std::vector<int32_t> v = pool_recv_ints(MPX_WORLD, st.source, POOL_JOINED);
        pool_member_rec* m = pool_member(st.source);
        if (m && !v.empty() && v[0] == m->ctag) m->joining = -1;
    }
}

// The member is gone: never handed out again, and its task in a job of this process is lost.
// MPI's end would wait for it for ever: neither this process nor the members left go there.
// The job's other tasks are told (a member that dies cannot tell its task's sisters itself):
// none of them waits for the lost one, as coordinated searches do for their coordinator.
static void pool_member_lost(pool_member_rec& m) {
    m.state = pool_state::lost;
    m.pinged = 0;
    m.joining = -1;
    if (m.line >= 0) close(m.line);
    m.line = -1;
    mpx_skip_finalize();
    int task = -1;
    const job_rec* job = nullptr;
    for (pool_job_rec& j : pool_jobs)
        for (size_t i = 0; i < j.ranks.size(); ++i) {
            if (j.ranks[i] != m.rank || j.ctag != m.ctag) continue;
            if (j.lost.size() < j.ranks.size()) j.lost.resize(j.ranks.size(), 0);
            j.lost[i] = 1;
            task = static_cast<int>(i);
            for (int e = 0; mpi_joblist && e < MAXJOBS; ++e)
                if (mpi_joblist[e].tasks && mpi_joblist[e].comm == j.slot) job = &mpi_joblist[e];
            const int32_t notice[2] = {j.ctag, task};
            for (size_t k = 0; k < j.ranks.size(); ++k)
                if (!j.lost[k])
                    mpx_send(j.slot, static_cast<int>(k), TAG_TASK_LOST, notice, sizeof notice,
                             1.0);
        }
    if (job)
        print_formatted("P-ZEM: lost member %i of the MPI pool (task %i of job %s)", m.rank, task,
                        job->name);
    else
        print_formatted("P-ZEM: lost member %i of the MPI pool", m.rank);
    print_newline();
    // Members whose task serves a sub-job of this one would wait for their release for ever:
    // they are let go, and are on their way back.
    for (pool_member_rec& k : pool_members)
        if (m.rank > 0 && k.serving == m.rank &&
            (k.state == pool_state::busy || k.state == pool_state::returning)) {
            const int32_t word = k.ctag;
            pool_send_member(k.rank, POOL_ORPHAN, &word, sizeof word);
            if (k.state != pool_state::lost) k.state = pool_state::returning;
        }
}

// A member's lifeline, once it greeted rank 0.
static void pool_line_found(int rank, int fd) {
    pool_member_rec* m = pool_member(rank);
    if (!m || m->line >= 0 || m->state == pool_state::lost) {
        close(fd);
        return;
    }
    m->line = fd;
}

// A member whose lifeline closed is lost. When the launcher says that a process of the run
// died, every member without a line is pinged; one that has not answered within the limit is
// lost.
static void pool_check_members() {
    pool_read_joined();
    if (pool_listener >= 0) lifeline_take(pool_listener, pool_token, pool_line_found);
    for (pool_member_rec& m : pool_members)
        if (m.line >= 0 && lifeline_broken(m.line)) pool_member_lost(m);
    if (pool_listener >= 0) {
        const double now = progress_clock();
        for (pool_member_rec& m : pool_members)
            if (m.line < 0 && m.state != pool_state::lost && now - m.line_told > LINE_RETELL)
                pool_tell_line(m, 1.0);
    }
    mpx_status st{0, 0, 0};
    while (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_PONG, &st) == 1) {
        pool_recv_ints(MPX_WORLD, st.source, POOL_PONG);
        if (pool_member_rec* m = pool_member(st.source)) m->pinged = 0;
    }
    const double now = progress_clock();
    const int notices = launcher_death_notices();
    if (notices != notices_seen) {
        notices_seen = notices;
        int32_t one = 1;
        for (pool_member_rec& m : pool_members) {
            if (m.state == pool_state::lost || m.pinged > 0 || m.line >= 0) continue;
            m.pinged = now;
            mpx_send(MPX_WORLD, m.rank, POOL_PING, &one, sizeof one, 1.0);
        }
    }
    for (pool_member_rec& m : pool_members)
        if (m.state != pool_state::lost && m.pinged > 0 && now - m.pinged > PING_LIMIT)
            pool_member_lost(m);
}

// How long rank 0 waits for a granted member to say that it took its assignment: a member
// whose lifeline is open is a live process and answers between its short naps, however busy
// the machine (it is given up only after a long while); one without a line may have died
// unseen, and is given the time of a ping.
constexpr double ACCEPT_LIMIT_LINE = 60.0;
constexpr double ACCEPT_LIMIT_NO_LINE = PING_LIMIT;

// Waits for the word of a tag about the grant of ctag from each of its members: until every
// member said it or is lost, or (stop_at_loss) until one is lost. A member that has not said
// it within the time it is given is lost. said[i]: 0 nothing yet, 2 a word whose second number
// is 0 (the member failed), else 1. True when a member of the grant is lost.
static bool pool_await_grant(const std::vector<int32_t>& ranks, int ctag, int tag,
                             bool stop_at_loss, std::vector<uint8_t>& said) {
    said.assign(ranks.size(), 0);
    const double began = progress_clock();
    int turns = 0;
    for (;;) {
        mpx_status st{0, 0, 0};
        while (mpx_iprobe(MPX_WORLD, MPX_ANY, tag, &st) == 1) {
            const std::vector<int32_t> v = pool_recv_ints(MPX_WORLD, st.source, tag);
            if (v.empty() || v[0] != ctag) continue;  // a word about a grant called off
            for (size_t i = 0; i < ranks.size(); ++i)
                if (ranks[i] == st.source) said[i] = v.size() > 1 && v[1] == 0 ? 2 : 1;
        }
        pool_check_members();
        const double waited = progress_clock() - began;
        bool waiting = false, lost = false;
        for (size_t i = 0; i < ranks.size(); ++i) {
            pool_member_rec* m = pool_member(ranks[i]);
            if (m && !said[i] && m->state != pool_state::lost &&
                waited > (m->line >= 0 ? ACCEPT_LIMIT_LINE : ACCEPT_LIMIT_NO_LINE))
                pool_member_lost(*m);
            // (One that said it and died since is lost as well.)
            if (!m || m->state == pool_state::lost)
                lost = true;
            else if (!said[i])
                waiting = true;
        }
        if (!waiting || (lost && stop_at_loss)) return lost;
        poll_nap(&turns);
    }
}

static bool pool_confirm(const std::vector<int32_t>& ranks, int ctag) {
    std::vector<uint8_t> took;
    const bool lost = pool_await_grant(ranks, ctag, POOL_ACCEPT, false, took);
    // All took it: the set-up goes on. Else every member of the grant stands down (one that
    // was given up as silent may still read it), and those alive are free again.
    const int32_t word = ctag;
    for (size_t i = 0; i < ranks.size(); ++i) {
        pool_member_rec* m = pool_member(ranks[i]);
        if (lost && m && m->state != pool_state::lost) m->state = pool_state::free;
        pool_send_member(ranks[i], lost ? POOL_CANCEL : POOL_GO, &word, sizeof word);
    }
    return !lost;
}

// Once the grant is confirmed, its members make their sisters' communicator, say so, and wait
// for the word to join the requester. When one dies before it has said so, the grant is
// called off and the members left are free again (the communicators are views of contexts
// made when the pool started: nobody waits in their making for a dead member). The grant is
// called off as well, once every member made the communicator, when the requester (a member
// whose task asked for the job) is lost meanwhile. Members are waited for as for their acceptance.
// 1 when the members may join, 0 when the grant is to be made again of the members left, -1 when it
// is not to be made again (the communicator could not be made, or the requester is lost).
static int pool_formed(const std::vector<int32_t>& ranks, int ctag, int requester) {
    std::vector<uint8_t> formed;
    // (dead: a member of the grant is lost)
    const bool dead = pool_await_grant(ranks, ctag, POOL_FORMED, true, formed);
    const pool_member_rec* asker = requester > 0 ? pool_member(requester) : nullptr;
    bool lost = dead || (asker && asker->state == pool_state::lost);
    for (uint8_t f : formed) lost = lost || f == 2;  // (its call failed: the grant is no good)
    const int32_t word = ctag;
    // (One given up may still read its word, as in the confirmation.)
    for (size_t i = 0; i < ranks.size(); ++i) {
        pool_member_rec* m = pool_member(ranks[i]);
        if (!m) continue;
        if (lost && m->state != pool_state::lost) m->state = pool_state::free;
        if (!lost && requester > 0) m->joining = requester;
        pool_send_member(ranks[i], lost ? POOL_CANCEL : POOL_JOIN, &word, sizeof word);
    }
    return !lost ? 1 : dead ? 0 : -1;
}

// A word to a member is waited for as long as the member lives (its lifeline open, however
// busy the machine), for the time of a ping when it has no line, and not at all once it is
// lost.
static int pool_send_rank = -1;

static int pool_send_target_alive() {
    pool_member_rec* m = pool_member(pool_send_rank);
    if (!m || m->state == pool_state::lost) return 0;
    if (m->line >= 0 && lifeline_broken(m->line)) {
        pool_member_lost(*m);
        return 0;
    }
    return 1;
}

static void pool_send_member(int rank, int tag, const void* buf, int len) {
    pool_member_rec* m = pool_member(rank);
    if (!m) return;
    const double limit = m->state == pool_state::lost ? 1.0 : m->line >= 0 ? 0 : PING_LIMIT;
    pool_send_rank = rank;
    mpx_send(MPX_WORLD, rank, tag, buf, len, limit,
             m->state == pool_state::lost ? nullptr : pool_send_target_alive);
}

int pool_pings_pending() {
    for (const pool_member_rec& m : pool_members)
        if (m.state != pool_state::lost && m.pinged > 0) return 1;
    return 0;
}

int pool_task_lost(int slot, int task) {
    pool_job_rec* job = nullptr;
    for (pool_job_rec& j : pool_jobs)
        if (j.slot == slot) job = &j;
    if (!job || task < 0) return 0;
    if (job->lost.size() <= static_cast<size_t>(task))
        job->lost.resize(static_cast<size_t>(task) + 1, 0);
    mpx_status st{0, 0, 0};
    while (!job->lost[static_cast<size_t>(task)] &&
           mpx_iprobe(slot, task, POOL_TASK_LOST, &st) == 1) {
        std::vector<int32_t> v = pool_recv_ints(slot, task, POOL_TASK_LOST);
        if (!v.empty() && v[0] == job->ctag) job->lost[static_cast<size_t>(task)] = 1;
    }
    return job->lost[static_cast<size_t>(task)];
}

void pool_serve() {
    if (!pool_started || mpx_rank(MPX_WORLD) != 0) return;
    pool_check_members();
    mpx_status st{0, 0, 0};
    while (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_RETURNING, &st) == 1)
        pool_member_says(st.source, pool_state::returning,
                         pool_recv_ints(MPX_WORLD, st.source, POOL_RETURNING));
    while (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_FREE, &st) == 1)
        pool_member_says(st.source, pool_state::free,
                         pool_recv_ints(MPX_WORLD, st.source, POOL_FREE));
    while (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_REQUEST, &st) == 1) {
        std::vector<int32_t> req = pool_recv_ints(MPX_WORLD, st.source, POOL_REQUEST);
        pool_requests.push_back(
            {st.source, req.empty() ? 0 : req[0], req.size() > 1 ? req[1] : POOL_ROLE_TASK});
    }
    for (size_t i = 0; i < pool_requests.size();) {
        if (pool_answer(pool_requests[i]))
            pool_requests.erase(pool_requests.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

// Where the members' lifelines connect: the port, the token (two halves) and this host's name.
static std::vector<char> pool_line_text;

static void pool_tell_line(pool_member_rec& m, double limit) {
    m.line_told = progress_clock();
    mpx_send(MPX_WORLD, m.rank, POOL_LINE, pool_line_text.data(),
             static_cast<int>(pool_line_text.size()), limit);
}

// Each member is told where to connect its lifeline, and the lines are waited for up to ten
// seconds after the pool's start began: a member that has not connected by then may still do
// so later (it is told again now and then, in case the word did not reach it).
static void pool_open_lines(time_t began) {
    // (ZEM_POOL_NO_LIFELINE, for the tests: members whose death may go unseen.)
    if (pool_members.empty() || std::getenv("ZEM_POOL_NO_LIFELINE")) return;
    int port = 0;
    pool_listener = lifeline_listen(&port);
    if (pool_listener < 0) return;
    std::random_device seed;
    pool_token = (static_cast<uint64_t>(seed()) << 32) ^ seed();
    char name[256];
    const int len = mpx_processor_name(name, sizeof name);
    std::vector<int32_t> where{port, static_cast<int32_t>(pool_token & 0xffffffffu),
                               static_cast<int32_t>(pool_token >> 32)};
    const size_t head = where.size() * sizeof(int32_t);
    pool_line_text.assign(head + static_cast<size_t>(len > 0 ? len : 0), 0);
    std::memcpy(pool_line_text.data(), where.data(), head);
    if (len > 0) std::memcpy(pool_line_text.data() + head, name, static_cast<size_t>(len));
    for (pool_member_rec& m : pool_members) pool_tell_line(m, 2.0);
    int turns = 0;
    for (;;) {
        lifeline_take(pool_listener, pool_token, pool_line_found);
        bool all = true;
        for (const pool_member_rec& m : pool_members) all = all && m.line >= 0;
        if (all || std::difftime(std::time(nullptr), began) > 10.0) break;
        poll_nap(&turns);
    }
}

// Rank 0's test of a sender while a message of it comes in: a member (on the world
// communicator) or a job's task whose member is found lost, by its lifeline or its own word.
static int pool_sender_lost(int comm, int rank) {
    if (!pool_started) return 0;
    pool_check_members();
    if (comm == MPX_WORLD) {
        const pool_member_rec* m = pool_member(rank);
        return m && m->state == pool_state::lost;
    }
    return pool_task_lost(comm, rank);
}

void pool_start() {
    if (pool_started || !mpx_initialized() || mpx_rank(MPX_WORLD) != 0) return;
    pool_started = 1;
    mpx_set_sender_lost(pool_sender_lost);
    int size = mpx_size(MPX_WORLD);
    // Members say they are ready right after their start-up; other processes of the launch
    // (not members) are not waited for beyond a few seconds.
    std::vector<char> ready(static_cast<size_t>(size), 0);
    int waiting = size - 1, turns = 0;
    time_t began = std::time(nullptr);
    while (waiting > 0 && std::difftime(std::time(nullptr), began) < 5.0) {
        mpx_status st{0, 0, 0};
        if (mpx_iprobe(MPX_WORLD, MPX_ANY, POOL_READY, &st) == 1) {
            // The ready message holds the member's processor name.
            std::vector<char> name(static_cast<size_t>(st.bytes) + 1, 0);
            mpx_recv(MPX_WORLD, st.source, POOL_READY, name.data(), st.bytes);
            if (st.source > 0 && st.source < size && !ready[static_cast<size_t>(st.source)]) {
                ready[static_cast<size_t>(st.source)] = 1;
                pool_members.push_back({st.source, pool_state::free, std::string(name.data())});
                --waiting;
            }
            continue;
        }
        poll_nap(&turns);
    }
    // Members in the order of their ranks: the first job's task i is served by world rank i + 1.
    std::sort(pool_members.begin(), pool_members.end(),
              [](const pool_member_rec& a, const pool_member_rec& b) { return a.rank < b.rank; });
    // The jobs' contexts, made once by rank 0 and the members together: a pool that could not
    // make them has no members to hand out.
    if (!pool_members.empty()) {
        std::vector<int32_t> ranks{0};
        for (const pool_member_rec& m : pool_members) ranks.push_back(m.rank);
        for (const pool_member_rec& m : pool_members) pool_send_ints(m.rank, POOL_CONTEXTS, ranks);
        if (mpx_make_contexts(ranks.data(), static_cast<int>(ranks.size()), POOL_CONTEXTS) != 0)
            pool_members.clear();
    }
    pool_open_lines(began);
}

int pool_begin(int n, int role, int* slot, int* free) {
    *slot = MPX_NONE;
    *free = 0;
    if (mpx_relayed) {
        int ctag = 0;
        const int got = relay_members(n, role, slot, free, &ctag);
        if (got > 0 && *slot != MPX_NONE) pool_jobs.push_back({*slot, ctag, {}, {}});
        return got;
    }
    if (!pool_available() || mpx_rank(MPX_WORLD) != 0) return -1;
    // Members of jobs just collected are on their way back: they are waited for a while, also
    // when they are too few for the job, so that the members it falls short by are counted
    // whole (not as many as happened to be back). A grant whose member was found lost while
    // it was handed out is made again of the members left: those on their way back are waited
    // for again (the free ones alone may be too few).
    int turns = 0, meet = 0, got = 0, want = 0;
    std::vector<int32_t> ranks;
    int ctag = 0;
    time_t began = std::time(nullptr);
    for (;;) {
        want = pool_wanted(role, n, 0);
        for (;;) {
            pool_serve();
            meet = pool_can_meet(role, want, 0);
            if (meet < 0 && role == POOL_ROLE_TASK &&
                pool_pick(role, 0, true).size() > pool_pick(role, 0, false).size())
                meet = 0;
            if (meet != 0) break;
            if (std::difftime(std::time(nullptr), began) > 10) {
                meet = role != POOL_ROLE_TASK && !pool_pick(role, 0, false).empty() ? 1 : -1;
                break;
            }
            poll_nap(&turns);
        }
        *free = role != POOL_ROLE_TASK ? want : static_cast<int>(pool_pick(role, 0, false).size());
        if (meet < 0) return 0;
        got = pool_grant(want, 0, role, ranks, &ctag);
        // Members found lost while they were handed out: the job has those left, if enough.
        *free = role != POOL_ROLE_TASK ? pool_wanted(role, n, 0)
                                       : static_cast<int>(pool_pick(role, 0, false).size()) + got;
        if (got > 0) break;
        if (pool_pick(role, 0, true).size() == pool_pick(role, 0, false).size() ||
            std::difftime(std::time(nullptr), began) > 10)
            return 0;
    }
    const int32_t self = 0;
    if (mpx_intercomm(&self, 1, ranks.data(), got, ctag, slot) != 0) return 0;
    pool_jobs.push_back({*slot, ctag, ranks, std::vector<uint8_t>(ranks.size(), 0)});
    return got;
}

void pool_release(int slot, int tasks) {
    if (slot == MPX_NONE) return;
    int remote = mpx_remote_size(slot);
    if (remote > 0) tasks = remote;
    // Lost members are not told (nobody would read it).
    std::vector<uint8_t> gone(static_cast<size_t>(tasks > 0 ? tasks : 0), 0);
    for (size_t i = 0; i < pool_jobs.size(); ++i)
        if (pool_jobs[i].slot == slot) {
            const pool_job_rec& j = pool_jobs[i];
            for (size_t k = 0; k < j.ranks.size(); ++k) {
                pool_member_rec* m = pool_member(j.ranks[k]);
                if (m && m->state == pool_state::busy) m->state = pool_state::returning;
                if (m && m->state == pool_state::lost && k < gone.size()) gone[k] = 1;
            }
            pool_jobs.erase(pool_jobs.begin() + static_cast<long>(i));
            break;
        }
    int32_t one = 1;
    for (int i = 0; i < tasks; ++i)
        if (!gone[static_cast<size_t>(i)]) mpx_send(slot, i, POOL_RELEASE, &one, sizeof one, 5.0);
    mpx_comm_free(slot);
}

// The members end with the master: each says goodbye, so that nothing it sent before is left
// unread when MPI ends.
void pool_end() {
    if (!pool_started) return;
    pool_check_members();
    const int32_t word = mpx_finalize_skipped() ? POOL_END_SKIP : POOL_END_FINALIZE;
    size_t left = 0;
    for (const pool_member_rec& m : pool_members) {
        if (m.state == pool_state::lost) continue;
        mpx_send(MPX_WORLD, m.rank, POOL_END, &word, sizeof word, 2.0);
        ++left;
    }
    int turns = 0;
    time_t began = std::time(nullptr);
    while (left > 0 && std::difftime(std::time(nullptr), began) < 3.0) {
        mpx_status st{0, 0, 0};
        if (mpx_iprobe(MPX_WORLD, MPX_ANY, MPX_ANY, &st) == 1) {
            pool_recv_ints(MPX_WORLD, st.source, st.tag);
            if (st.tag == POOL_BYE) --left;
            continue;
        }
        poll_nap(&turns);
    }
    // A member that did not say goodbye may have died meanwhile: MPI's end would wait for it.
    if (left > 0) mpx_skip_finalize();
    // Answers of tasks given up (they came after their time-out) are read, not left unmatched.
    for (const pool_job_rec& j : pool_jobs)
        while (pool_drop_waiting(j.slot) >= 0) {
        }
    pool_members.clear();
    pool_started = 0;
}

// --- A member -------------------------------------------------------------------------------

// Set once the member ends with the pool: rank 0's lifeline closing then ends nothing.
static std::atomic<int> member_ending{0};

// The lifeline's thread found rank 0 dead, or rank 0 gave the member up: nobody will hand out
// or release this member again, and its tasks end with it (they die with their member). Rank 0
// gives a member up right after another died (one left waiting in a job's set-up for it): the
// launcher, still telling the processes of the run about that death, must not find this one
// gone meanwhile (MPICH's launcher then ends the whole run), so the member ends a moment later.
static void member_lost_master() {
    if (member_ending.load()) return;
    sleep(1);
    _exit(1);
}

// Rank 0 says where the member's lifeline connects: its port, the pool's token (two halves)
// and its host's name.
static bool member_line_up = false;

static void member_take_line(int bytes) {
    std::vector<char> raw(static_cast<size_t>(bytes > 0 ? bytes : 0) + 1, 0);
    mpx_recv(MPX_WORLD, 0, POOL_LINE, raw.data(), bytes);
    if (member_line_up) return;
    int32_t where[3];
    if (bytes < static_cast<int>(sizeof where)) return;
    std::memcpy(where, raw.data(), sizeof where);
    const std::string host(raw.data() + sizeof where);
    char own[256];
    mpx_processor_name(own, sizeof own);
    const uint64_t token = static_cast<uint32_t>(where[1]) |
                           (static_cast<uint64_t>(static_cast<uint32_t>(where[2])) << 32);
    const int fd =
        lifeline_connect(host.c_str(), host == own, where[0], token, mpx_rank(MPX_WORLD));
    member_line_up = fd >= 0;
    lifeline_watch(fd, member_lost_master);
}

// Every loop of a member looks here: the lifeline is connected, pings are answered, and
// whether the pool ends is said.
static int member_end_waiting() {
    mpx_status st{0, 0, 0};
    if (mpx_iprobe(MPX_WORLD, 0, POOL_LINE, &st) == 1) member_take_line(st.bytes);
    while (mpx_iprobe(MPX_WORLD, 0, POOL_PING, &st) == 1) {
        pool_recv_ints(MPX_WORLD, 0, POOL_PING);
        int32_t one = 1;
        mpx_send(MPX_WORLD, 0, POOL_PONG, &one, sizeof one, 1.0);
    }
    return mpx_iprobe(MPX_WORLD, 0, POOL_END, nullptr) == 1;
}

// A task process started ahead, while the member is free: its start-up (the program's own,
// some tenths of a second on a busy machine) is over when a job takes it, and it waits for
// its member's first answer. Only the task role is started ahead.
struct member_task_rec {
    pid_t pid = -1;
    int fd = -1;
};
static member_task_rec started_ahead;

static pid_t member_start_task(int* fd, int role);

static void member_start_ahead() {
    if (started_ahead.pid <= 0)
        started_ahead.pid = member_start_task(&started_ahead.fd, POOL_ROLE_TASK);
}

static void member_drop_ahead() {
    if (started_ahead.pid <= 0) return;
    kill(started_ahead.pid, SIGKILL);
    waitpid(started_ahead.pid, nullptr, 0);
    close(started_ahead.fd);
    started_ahead = member_task_rec{};
}

// The task of a job in a role: the one started ahead when it is still there, else a new one.
static pid_t member_take_task(int* fd, int role) {
    if (role == POOL_ROLE_TASK && started_ahead.pid > 0) {
        if (waitpid(started_ahead.pid, nullptr, WNOHANG) == 0) {
            const pid_t pid = started_ahead.pid;
            *fd = started_ahead.fd;
            started_ahead = member_task_rec{};
            return pid;
        }
        close(started_ahead.fd);  // it ended (killed from outside)
        started_ahead = member_task_rec{};
    }
    return member_start_task(fd, role);
}

[[noreturn]] static void member_finish() {
    member_ending.store(1);
    member_drop_ahead();
    const std::vector<int32_t> word = pool_recv_ints(MPX_WORLD, 0, POOL_END);
    if (!word.empty() && word[0] == POOL_END_SKIP) mpx_skip_finalize();
    int32_t one = 1;
    mpx_send(MPX_WORLD, 0, POOL_BYE, &one, sizeof one, 2.0);
    mpx_finalize();
    std::fflush(stderr);
    _exit(0);
}

// (ZEM_POOL_STOP_AT_SETUP, for the tests: "R" has the member of world rank R stop itself once,
// between the word to set its first job up and the set-up; "R:join", between the word to join
// its first job's requester and joining it; "R:sub", between the grant of the first sub-job its
// task asked for and joining that sub-job's members; so that a test can kill it there.)
static void member_setup_pause(const char* point) {
    static bool paused = false;
    const char* word = std::getenv("ZEM_POOL_STOP_AT_SETUP");
    const char* colon = word ? std::strchr(word, ':') : nullptr;
    if (paused || !word || std::atoi(word) != mpx_rank(MPX_WORLD) ||
        std::strcmp(colon ? colon : "", point) != 0)
        return;
    paused = true;
    raise(SIGSTOP);
}

// While the member's task waits for an answer, the pool may end.
static int member_keep_going() { return !member_end_waiting(); }

// Sub-jobs begun by the member's task: their intercommunicators, released when the task ends
// without releasing them itself.
struct member_subjob_rec {
    int slot;
    int tasks;
};
static std::vector<member_subjob_rec> member_subjobs;

static int member_request(int n, int role, int* slot, int* free, int* ctag) {
    *slot = MPX_NONE;
    *free = 0;
    *ctag = 0;
    std::vector<int32_t> req{n, role};
    pool_send_ints(0, POOL_REQUEST, req);
    int turns = 0;
    for (;;) {
        if (member_end_waiting()) member_finish();
        std::vector<int32_t> a = pool_recv_ints(MPX_WORLD, 0, POOL_ANSWER);
        if (!a.empty()) {
            int got = a.size() >= 3 ? a[0] : 0;
            if (a.size() >= 3) *free = a[2];
            if (got <= 0 || static_cast<int>(a.size()) < 3 + got) return 0;
            member_setup_pause(":sub");
            const int32_t self = mpx_rank(MPX_WORLD);
            if (mpx_intercomm(&self, 1, a.data() + 3, got, a[1], slot) != 0) return 0;
            *ctag = a[1];
            member_subjobs.push_back({*slot, got});
            return got;
        }
        poll_nap(&turns);
    }
}

static void member_forget_subjob(int slot) {
    for (size_t i = 0; i < member_subjobs.size(); ++i)
        if (member_subjobs[i].slot == slot) {
            member_subjobs.erase(member_subjobs.begin() + static_cast<long>(i));
            return;
        }
}

// The task is spawned (no copy of this process's memory is made: a member holds MPI's own
// mappings) with its end of the relay's socket as descriptor 3, named in its environment, and
// no other descriptor of the member's but the standard three: the member's connection to its
// launcher and its network sockets are its own (a task holding them would keep them open after
// the member's death, and the launcher would learn of the death only when the task ends).
static pid_t member_start_task(int* fd, int role) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    constexpr int task_fd = 3;
    char variable[64];
    std::snprintf(variable, sizeof variable, "%s=%i:%ld", RELAY_FD_VARIABLE, task_fd,
                  static_cast<long>(getpid()));
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(variable);
    env.push_back(nullptr);
    const char* path = own_program_path();
    const char* word = role == POOL_ROLE_WRITER    ? "mpi_slavesettingdata"
                       : role == POOL_ROLE_COUNTER ? "mpi_just_numprocs"
                                                   : "mpi_slaveproc";
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(word), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], task_fd);
    posix_spawn_file_actions_addclosefrom_np(&actions, task_fd + 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(sv[1]);
    if (rc != 0) {
        close(sv[0]);
        return -1;
    }
    *fd = sv[0];
    return pid;
}

// Whether rank 0 said that the master of the job of tag ctag is lost (a member whose task
// began the job): nobody will release the member. Words about jobs before are dropped.
static bool member_orphaned(int32_t ctag) {
    bool orphaned = false;
    mpx_status st{0, 0, 0};
    while (mpx_iprobe(MPX_WORLD, 0, POOL_ORPHAN, &st) == 1) {
        const std::vector<int32_t> w = pool_recv_ints(MPX_WORLD, 0, POOL_ORPHAN);
        orphaned = orphaned || (!w.empty() && w[0] == ctag);
    }
    return orphaned;
}

// Runs one job: the task is started and served until it ends, or until the job's master
// releases the member (the task is then stopped), the master is lost, or the pool ends.
static void member_run_job(int parent, int sisters, int role, int32_t ctag) {
    int fd = -1;
    pid_t pid = member_take_task(&fd, role);
    bool released = false, let_go = false;
    if (pid > 0) {
        relay_server_rec srv{
            fd, parent, sisters, member_request, member_keep_going, member_forget_subjob};
        // The pool's end and the release are looked for whenever the task is quiet, and at
        // least every 100 ms while it keeps its member busy (a writer probes every 1 ms).
        double checked = progress_clock();
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, 100);
            mpx_copied_sends_settle();
            if (ready > 0) {
                if (!relay_serve_one(srv)) break;
                if (progress_clock() - checked < 0.1) continue;
            }
            checked = progress_clock();
            if (member_end_waiting()) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                member_finish();
            }
            released = member_orphaned(ctag);
            if (released || mpx_iprobe(parent, 0, POOL_RELEASE, nullptr) == 1) {
                kill(pid, SIGKILL);
                let_go = true;
                break;
            }
        }
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        // A task that died (of a signal, or ending in failure) before its master let it go:
        // its master and its sisters are told, so that they give it up instead of waiting.
        if (!let_go && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            const int32_t lost[2] = {ctag, status};
            mpx_send(parent, 0, POOL_TASK_LOST, lost, sizeof lost, 5.0, member_keep_going);
            const int me = mpx_rank(sisters), n = mpx_size(sisters);
            for (int k = 0; k < n; ++k)
                if (k != me)
                    mpx_send(sisters, k, POOL_TASK_LOST, lost, sizeof lost, 5.0, member_keep_going);
        }
    }
    mpx_send(MPX_WORLD, 0, POOL_RETURNING, &ctag, sizeof ctag);
    // Sub-jobs the task left behind are released for it.
    for (const member_subjob_rec& s : member_subjobs) pool_release(s.slot, s.tasks);
    member_subjobs.clear();
    // Whatever the master still sends comes before its release, in order; what it sent before
    // the pool's end is read too, so that nothing is left unread when MPI ends.
    int turns = 0;
    while (!released) {
        int tag = pool_drop_waiting(parent);
        if (tag >= 0) {
            released = tag == POOL_RELEASE;
            continue;
        }
        if (member_end_waiting()) member_finish();
        released = member_orphaned(ctag);
        poll_nap(&turns);
    }
    while (pool_drop_waiting(parent) >= 0) {
    }
    while (pool_drop_waiting(sisters) >= 0) {
    }
    mpx_comm_free(parent);
    mpx_comm_free(sisters);
}

// Waits for rank 0's word on the grant of tag ctag: true to go on (the word `go`: set the job
// up, or join its requester), false when it was called off (the member is free again). Words
// about grants called off before are dropped.
static bool member_told_go(int32_t ctag, int go) {
    int turns = 0;
    for (;;) {
        if (member_end_waiting()) member_finish();
        for (int tag : {go, static_cast<int>(POOL_CANCEL)}) {
            const std::vector<int32_t> w = pool_recv_ints(MPX_WORLD, 0, tag);
            if (!w.empty() && w[0] == ctag) return tag == go;
        }
        poll_nap(&turns);
        if (turns > 200) turns = 100;
    }
}

void pool_member_main() {
    signal(SIGPIPE, SIG_IGN);
    char name[256];
    int len = mpx_processor_name(name, sizeof name);
    mpx_send(MPX_WORLD, 0, POOL_READY, name, len > 0 ? len : 0);
    int turns = 0;
    // The jobs' contexts are made with rank 0 and the other members first (a member that was
    // not in time for the pool is never told, and never handed out).
    for (;;) {
        if (member_end_waiting()) member_finish();
        const std::vector<int32_t> ranks = pool_recv_ints(MPX_WORLD, 0, POOL_CONTEXTS);
        if (!ranks.empty()) {
            mpx_make_contexts(ranks.data(), static_cast<int>(ranks.size()), POOL_CONTEXTS);
            break;
        }
        poll_nap(&turns);
        if (turns > 200) turns = 100;
    }
    turns = 0;
    for (;;) {
        if (member_end_waiting()) member_finish();
        std::vector<int32_t> a = pool_recv_ints(MPX_WORLD, 0, POOL_ASSIGN);
        // (Started once the member is free and had nothing to do at once.)
        if (a.empty() && turns == 1) member_start_ahead();
        if (a.empty()) {
            poll_nap(&turns);
            if (turns > 200) turns = 100;  // idle members wake 100 times a second
            continue;
        }
        turns = 0;
        int requester = a[0], n = a.size() >= 2 ? a[1] : 0;
        int32_t ctag = a.size() >= 3 ? a[2] : 0;
        if (n <= 0 || static_cast<int>(a.size()) < 4 + n) continue;
        int role = a[3];
        // Rank 0 is told that the assignment was taken, and says whether the job is set up.
        mpx_send(MPX_WORLD, 0, POOL_ACCEPT, &ctag, sizeof ctag, 0, member_keep_going);
        if (!member_told_go(ctag, POOL_GO)) continue;
        member_setup_pause("");
        // The sisters' communicator first; the requester is joined once rank 0 knows that
        // every member made it.
        int sisters = MPX_NONE, parent = MPX_NONE;
        const int32_t formed[2] = {ctag, mpx_group_comm(a.data() + 4, n, ctag, &sisters) == 0};
        mpx_send(MPX_WORLD, 0, POOL_FORMED, formed, sizeof formed, 0, member_keep_going);
        if (!member_told_go(ctag, POOL_JOIN)) {
            mpx_comm_free(sisters);
            continue;
        }
        if (formed[1]) member_setup_pause(":join");
        if (formed[1] && mpx_intercomm(a.data() + 4, n, &requester, 1, ctag, &parent) == 0) {
            mpx_send(MPX_WORLD, 0, POOL_JOINED, &ctag, sizeof ctag, 0, member_keep_going);
            member_run_job(parent, sisters, role, ctag);
        } else
            mpx_comm_free(sisters);
        mpx_send(MPX_WORLD, 0, POOL_FREE, &ctag, sizeof ctag);
    }
}

}  // namespace zem
