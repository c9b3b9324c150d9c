// Parallel TBR, the messages: a worker's move or its end of share to task 0 (tag 21), and task
// 0's list of the moves it handled, or the end order, to every other sister (tag 22). Task 0
// takes the moves one after another on its tree, in sister order (mode 1) or by score (modes 2
// and 3), refusing those that no longer fit or no longer improve it; the workers take the
// same moves in the same order. One protocol serves both back ends (the message layer); they
// differ only in how a sister that fell silent is judged: under PVM one that is gone is counted
// as done; under MPI, where a busy task and a lost one look alike, none is (the master gives the
// job up after its time-out). The moves themselves are made by search/ptbr.cpp.
#include "interp/dispatch.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/mpi_ops.h"
#include "parallel/msg.h"
#include "parallel/parallel.h"
#include "parallel/pzem.h"
#include "parallel/sister.h"
#include "search/ptbr.h"
#include "search/schsup/progress_table.h"
#include "search/swappers.h"
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace zem {

ptbr_profile_rec ptbr_prof;

double ptbr_profile_clock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ptbr_profile_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

void ptbr_profile_print(double run_seconds) {
    const ptbr_profile_rec& p = ptbr_prof;
    const double now = ptbr_profile_clock();
    print_formatted("P-TBR profile task %i: began %.4f, run %.4f s (CPU %.4f s; before the swap "
                    "%.4f s, after it %.4f s), clips %i in %.4f s, "
                    "moves sent %i (refused %i, not first %i), verdict waits %.4f s (longest "
                    "%.4f), lists read between clips %.4f s (%i looks), others' moves %i, "
                    "share-done waits %i in %.4f s",
                    myslavenum, p.began, run_seconds, ptbr_profile_cpu() - p.cpu_began,
                    p.swap_began > 0 ? p.swap_began - p.run_began : 0,
                    p.swap_ended > 0 ? now - p.swap_ended : 0, p.clip_count, p.clips, p.moves_sent,
                    p.refused, p.redone, p.ack_wait, p.ack_max, p.reading, p.probes, p.others_taken,
                    p.change_waits, p.change_wait);
    if (myslavenum == 0)
        print_formatted(", cycles %.4f s (lists %i, moves taken %i, refused %i; reading %.4f "
                        "s in %i looks, making %.4f s, sending %.4f s), leader waits %.4f s",
                        p.collect, p.lists, p.taken, p.refusals, p.collect_read, p.reads,
                        p.collect_make, p.collect_send, p.leader_wait);
    print_newline();
}

namespace {

constexpr int TAG_PTBR_MOVE = 21;
constexpr int TAG_PTBR_ORDERS = 22;

// The pause between two looks for a sister's message: short while an answer is due (a move
// and its verdict follow each other closely), longer the longer nothing came, so that a task
// that waits while the others scan their clips leaves the processor to them (a task spinning
// on its probes takes a core from the searches, and on a busy machine from the very task it
// waits for; under MPI each look also wakes its pool member). spin_first looks that many times
// without pausing (a verdict comes at once); then a hundred looks 30 microseconds apart, and
// pauses that grow from 0.2 to 1 ms over the next hundred (some 60 ms).
void message_nap(int* turns, int spin_first = 0) {
    const int t = (*turns)++;
    if (t < spin_first) return;
    const int k = t - spin_first;
    if (k < 100)
        usleep(30);
    else
        usleep(static_cast<useconds_t>(std::min(1000, 200 + 8 * (k - 100))));
}

// The changes (lists with a move taken) task 0 has sent, and those a worker has taken. A
// worker's end of share says how many changes it had taken: one that has not yet taken the
// last change is working still, whatever it said.
int changes_sent = 0;
int changes_seen = 0;
// Task 0: the sisters found lost (gone under PVM, or ended abnormally), which stay done
// whatever changes later, until they are heard from again; and whether a sister ended
// abnormally, which ends the run.
std::vector<char> lost;
bool sister_failed = false;
// Task 0: the sisters that stopped abnormally (also lost), which wait for the end order all the
// same. Every task: whether the run has been closed (the end order sent or read), after which
// a failure has nobody to tell.
std::vector<char> failed;
bool run_closed = false;

// The runs of parallel TBR this task has begun (every task of the job begins each one). A
// worker that stops abnormally (its copy of the tree broken, or an error) sends an end of share
// whose count is minus the run's number: a notice left over from an earlier run, read by task
// 0 in a later one, is passed over.
int runs_begun = 0;
int failed_count() { return -runs_begun; }

// With ZEM_PTBR_CHECK set in the environment (the tests) every list of task 0 ends with the
// checksum of its tree after the list's moves, and the other sisters compare theirs with it:
// copies that came apart are caught at the list that parted them.
bool check_copies = false;

msg_peer sister(int i) {
    if (mpi) return msg_peer{mpi_sisters, i};
    return msg_peer{MSG_PVM, psister_ids[static_cast<size_t>(i)]};
}

// Whether sister i is gone: under PVM a request to the daemon (made only after a give-up
// time), under MPI its pool member's word (a probe, made at once).
bool sister_lost(int i) {
    if (!mpi) return sister_gone(psister_ids, i) != 0;
    static std::vector<int32_t> ranks;
    for (int k = static_cast<int>(ranks.size()); k < num_psisters; ++k) ranks.push_back(k);
    return sister_gone(ranks, i) != 0;
}

// The probes made between clips only to see whether something came. Where a probe is dear (a
// task whose MPI calls a pool member makes for it, over a socket: tens of microseconds, more
// than a clip of a large tree) they are spaced so that they take at most a quarter of the time;
// where it is cheap one is made after every clip. What waits is read at the next probe: moves
// and lists come a little later, and are taken in the same order.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
struct probe_pacing {
    double cost = 0;   // the mean time of a probe
    double last = -1;  // when the last one ended
    bool due() const { return last < 0 || steady_seconds() - last >= 3 * cost; }
    void began() { started = steady_seconds(); }
    void ended() {
        last = steady_seconds();
        cost = cost > 0 ? 0.9 * cost + 0.1 * (last - started) : last - started;
    }
    double started = 0;
};
probe_pacing pacing;

// Task 0: the next tag-21 message, received (under MPI the first of any sister, looked for and
// received at once; under PVM the lowest-numbered sister's): 1 with one (*from its sender), 0
// with none, negative when its receipt failed.
int take_worker_message(int* from) {
    pacing.began();
    if (mpi) {
        const int rc = msg_take(msg_peer{mpi_sisters, MPX_ANY}, TAG_PTBR_MOVE, from);
        pacing.ended();
        return rc;
    }
    int found = -1;
    for (int i = 1; i < num_psisters && found < 0; ++i)
        if (msg_probe(sister(i), TAG_PTBR_MOVE) > 0) found = i;
    pacing.ended();
    if (found < 0) return 0;
    *from = found;
    return msg_recv(sister(found), TAG_PTBR_MOVE) == 0 ? 1 : -1;
}

// A worker: task 0's next list, received when one waits (MPI looks and receives at once); 1
// received, 0 none (a receive that failed gives its buffer back and counts as none). paced: a
// probe between clips, whose time the pacing keeps.
int take_orders(bool paced) {
    if (paced) {
        pacing.began();
        ++ptbr_prof.probes;
    }
    int r;
    if (mpi) {
        r = msg_take(sister(0), TAG_PTBR_ORDERS) == 1 ? 1 : 0;
    } else {
        r = msg_probe(sister(0), TAG_PTBR_ORDERS) > 0 && msg_recv(sister(0), TAG_PTBR_ORDERS) == 0;
    }
    if (!r) msg_done();
    if (paced) pacing.ended();
    return r;
}

// ---- Task 0 ---------------------------------------------------------------------------------

// Every tag-21 message waiting, into its sender's record. Returns the number of moves read.
int read_worker_messages() {
    int moves = 0;
    for (;;) {
        int i = -1;
        const int rc = take_worker_message(&i);
        if (rc == 0) break;
        // (Task 0 sends itself no moves: such a message is dropped.)
        if (rc == 1 && i >= 1 && i < num_psisters) {
            lost[static_cast<size_t>(i)] = 0;
            if (ptbr_take_move(i) == 1) ++moves;
        }
        msg_done();
        if (rc != 1) break;
    }
    return moves;
}

// Sends the handled records in their order (n = 0: the end order) to every other sister.
void send_orders(const std::vector<pswap_rec*>& handled) {
    const int n = static_cast<int>(handled.size());
    msg_begin(static_cast<uint64_t>(12 + 24 * (n > 0 ? n : 1)));
    // A sister lost no longer reads them: what was sent would wait for its next run.
    if (n == 0) {
        msg_put_int(1);
        msg_put_int(0);
    } else {
        msg_put_int(n);
        for (const pswap_rec* p : handled) {
            const int32_t f[6] = {p->clip,   p->reroot, p->dest,
                                  p->sender, p->flag,   p->sender == 0 ? 0 : p->msgnum};
            msg_put_ints(f, 6);
        }
        if (check_copies) msg_put_int(static_cast<int32_t>(ptbr_tree_hash()));
    }
    // A sister that stopped abnormally waits for the end order only.
    std::vector<msg_peer> to;
    for (int i = 1; i < num_psisters; ++i)
        if (!lost[static_cast<size_t>(i)] || (n == 0 && failed[static_cast<size_t>(i)]))
            to.push_back(sister(i));
    if (!to.empty()) msg_post(to.data(), static_cast<int>(to.size()), TAG_PTBR_ORDERS);
    msg_end();
    if (n == 0) run_closed = true;
}

// One cycle of task 0: its own move (own set) and the moves waiting are taken in order, and
// the list goes to the other sisters. Returns the number of moves taken.
int collect_cycle(int own, int clip, int reroot, int dest, bool between_clips);
int ptbr_collect(int own, int clip, int reroot, int dest, bool between_clips = false) {
    if (!ptbr_prof.on) return collect_cycle(own, clip, reroot, dest, between_clips);
    const double t0 = ptbr_profile_clock();
    const int taken = collect_cycle(own, clip, reroot, dest, between_clips);
    ptbr_prof.collect += ptbr_profile_clock() - t0;
    return taken;
}
int collect_cycle(int own, int clip, int reroot, int dest, bool between_clips) {
    for (int i = 1; i < num_psisters; ++i) {
        pswaplist[static_cast<size_t>(i)].pending = 0;
        pswaplist[static_cast<size_t>(i)].flag = 0;
    }
    pswap_rec& mine = pswaplist[0];
    mine.pending = own;
    if (own) {
        mine.clip = clip;
        mine.reroot = reroot;
        mine.dest = dest;
        mine.flag = 0;
        mine.sender = 0;
        mine.msgnum = 0;
        mine.score = -1.0;
    }
    // Between task 0's own clips the workers' messages are read when a probe is due.
    const double tr = ptbr_prof.on ? ptbr_profile_clock() : 0;
    const bool look = own || !between_clips || pacing.due();
    const int moves = look ? read_worker_messages() : 0;
    if (ptbr_prof.on && look) {
        ptbr_prof.collect_read += ptbr_profile_clock() - tr;
        ++ptbr_prof.reads;
    }
    const double tm = ptbr_prof.on ? ptbr_profile_clock() : 0;
    if (!moves && !own) return 0;
    std::vector<pswap_rec*> order;
    for (pswap_rec& p : pswaplist)
        if (p.pending && p.clip != 0) order.push_back(&p);
    if (slave_on_ptbr >= 2) {
        // By score, task 0's own first; among equal scores the higher-numbered sister first.
        std::stable_sort(order.begin(), order.end(), [](const pswap_rec* a, const pswap_rec* b) {
            if (a->score != b->score) return a->score < b->score;
            return a->sender > b->sender;
        });
    }
    int taken = 0;
    for (pswap_rec* p : order) {
        // Task 0's own move comes first (its subtree is out); another's is checked against the
        // tree as the moves before it left it.
        if (p->sender == 0) {
            p->flag = ptbr_take_own_move(*p) ? 0 : 1;
        } else {
            p->flag = ptbr_move_valid(*p) && ptbr_take_move_of(*p, 1) == 1 ? 0 : 1;
        }
        if (p->flag == 0) ++taken;
    }
    if (order.empty()) return 0;
    const double ts = ptbr_prof.on ? ptbr_profile_clock() : 0;
    if (ptbr_prof.on) ptbr_prof.collect_make += ts - tm;
    ++ptbr_prof.lists;
    ptbr_prof.taken += taken;
    ptbr_prof.refusals += static_cast<int>(order.size()) - taken;
    best_score_in_all_run = ptbr_score;
    send_orders(order);
    if (ptbr_prof.on) ptbr_prof.collect_send += ptbr_profile_clock() - ts;
    if (taken) {
        // The tree changed: every sister goes through its share again (a lost one cannot).
        ++changes_sent;
        for (size_t i = 0; i < pswaplist.size(); ++i)
            if (!lost[i]) pswaplist[i].clip = 1;
    }
    mine.pending = 0;
    return taken;
}

bool all_workers_done() {
    for (int i = 1; i < num_psisters; ++i)
        if (pswaplist[static_cast<size_t>(i)].clip != 0) return false;
    return true;
}

// A sister still marked working that is gone is counted as done.
void drop_lost_workers() {
    for (int i = 1; i < num_psisters; ++i) {
        pswap_rec& p = pswaplist[static_cast<size_t>(i)];
        if (p.clip == 0) continue;
        if (!sister_lost(i)) continue;
        p.clip = 0;
        lost[static_cast<size_t>(i)] = 1;
        current_command = "ERROR";
    }
}

// After the end order: what a sister counted as lost but still running sent is dropped, so
// that the next run of the job does not read it.
void drop_waiting_moves() {
    for (int i = 1; i < num_psisters; ++i)
        while (msg_probe(sister(i), TAG_PTBR_MOVE) > 0) {
            msg_recv(sister(i), TAG_PTBR_MOVE);
            msg_done();
        }
}

// Task 0 waits until a cycle takes a move (1) or every worker is done (0, the end order sent);
// a stop ends the wait (0, no end order). controller: task 0 prints progress rows.
int leader_wait(bool controller) {
    double checked = progress_clock();
    int turns = 0;
    for (;;) {
        if (all_workers_done() || sister_failed) {
            if (userstop) return 0;
            send_orders({});
            drop_waiting_moves();
            return 0;
        }
        check_user_interrupt(1);
        if (userstop) return 0;
        const int taken = ptbr_collect(0, 0, 0, 0);
        if (taken && !controller) return 1;
        // The controller's row of the progress table, at most once a second (with the time-out,
        // the automatic saves and the poll for interruption that come with it).
        if (controller) {
            search_report(ptbr_score, 0);
            if (userstop) return 0;
        }
        if (taken) {
            turns = 0;
            continue;
        }
        // Without a give-up time a PVM task still asks after 120 s, as a worker waiting for
        // task 0 does: a worker that died would hold the job for ever. Under MPI the word of
        // a dead worker's pool member is looked for ten times a second.
        const double limit = mpi ? 0.1 : giveuptime > 0 ? giveuptime : 120;
        if (progress_clock() - checked >= limit) {
            drop_lost_workers();
            checked = progress_clock();
        }
        message_nap(&turns);
    }
}

// ---- Workers --------------------------------------------------------------------------------

struct orders_seen {
    bool acknowledged = false;
    bool changed = false;
    bool end = false;
};

// How a worker reads task 0's lists.
enum order_wait : int {
    READ_WAITING = 0,  // only those that wait
    WAIT_ACK = 1,      // until this worker's move is acknowledged
    WAIT_CHANGE = 2,   // until a list changes the tree
};

void send_share_done(int changes);

// A worker that stopped abnormally (and said so): task 0's lists are passed over until its end
// order comes, so that none waits for this task's next run; a stop, or (PVM) a task 0 that is
// gone, ends the wait, and so does the time a worker waits for task 0.
void await_end_order() {
    const double began = progress_clock();
    const double limit = giveuptime > 0 ? 2.0 * giveuptime : 120.0;
    int turns = 0;
    while (!run_closed && !userstop) {
        if (msg_probe(sister(0), TAG_PTBR_ORDERS) <= 0) {
            check_user_interrupt(1);
            if (progress_clock() - began > limit) return;
            if (sister_lost(0)) return;
            poll_nap(&turns);  // the end order is not pressing
            continue;
        }
        if (msg_recv(sister(0), TAG_PTBR_ORDERS) != 0) {
            msg_done();
            continue;
        }
        const int n = msg_get_length(std::max(1, num_psisters));
        if (n > 0 && msg_get_int() == 0) run_closed = true;
        msg_done();
    }
}

// Reads the lists of task 0 and takes their moves, as wait says; the end order, a stop, or
// (PVM) a task 0 that is gone ends the reading.
orders_seen read_orders(order_wait wait) {
    orders_seen seen;
    double quiet_since = progress_clock();
    int empty = 0, turns = 0;
    // Between clips a worker looks for lists when a probe is due.
    if (wait == READ_WAITING && !pacing.due()) return seen;
    for (;;) {
        if (!take_orders(wait == READ_WAITING)) {
            if (wait == READ_WAITING || (wait == WAIT_ACK && seen.acknowledged) ||
                (wait == WAIT_CHANGE && seen.changed))
                return seen;
            check_user_interrupt(1);
            if (userstop) {
                seen.end = true;
                return seen;
            }
            if (++empty % 100 == 0) {
                const double limit = mpi ? 0 : giveuptime > 0 ? 2.0 * giveuptime : 120.0;
                if (progress_clock() - quiet_since > limit) {
                    // A task 0 that is gone ends the run (PVM is asked after a time, the word
                    // of an MPI pool member is looked for at once).
                    if (sister_lost(0)) {
                        current_command = "ERROR";
                        seen.end = true;
                        return seen;
                    }
                    quiet_since = progress_clock();
                }
            }
            // The wait for this worker's own verdict pauses only when it is long in coming
            // (task 0 answers at once, unless the machine gives it no processor).
            message_nap(&turns, wait == WAIT_ACK ? 200 : 0);
            continue;
        }
        quiet_since = progress_clock();
        turns = 0;
        const int n = msg_get_length(std::max(1, num_psisters));
        std::vector<pswap_rec> list;
        for (int k = 0; k < n; ++k) {
            pswap_rec p{};
            p.clip = msg_get_int();
            if (p.clip == 0) break;
            p.reroot = msg_get_int();
            p.dest = msg_get_int();
            p.sender = msg_get_int();
            p.flag = msg_get_int();
            p.msgnum = msg_get_int();
            list.push_back(p);
        }
        const uint32_t sent_tree =
            check_copies && !list.empty() ? static_cast<uint32_t>(msg_get_int()) : 0;
        msg_done();
        if (n > 0 && list.empty()) {
            run_closed = true;
            seen.end = true;
            return seen;
        }
        bool took = false;
        // Task 0 took the move on the same tree; one that does not fit here means that the
        // copies differ: this task stops rather than make a broken tree, and says so.
        auto stop_apart = [&seen]() {
            current_command = "ERROR";
            send_share_done(failed_count());
            await_end_order();
            seen.end = true;
            return seen;
        };
        for (const pswap_rec& p : list) {
            const bool own = p.sender == myslavenum && p.msgnum == msgnum;
            if (own) {
                seen.acknowledged = true;
                ++msgnum;
                if (p.flag != 0)
                    ++ptbr_prof.refused;
                else if (&p != &list.front())
                    ++ptbr_prof.redone;
            } else if (p.flag == 0) {
                ++ptbr_prof.others_taken;
            }
            // The subtree of this worker's own move is out: the move is made when it heads the
            // list taken; otherwise the subtree goes back before the others' moves.
            if (ptbr_clip_held()) {
                if (own && p.flag == 0 && &p == &list.front()) {
                    ptbr_take_own_move(p);
                    took = true;
                    continue;
                }
                ptbr_put_back_held();
            }
            if (p.flag != 0) continue;
            if (!ptbr_move_valid(p) || ptbr_take_move_of(p, 0) < 0) return stop_apart();
            took = true;
        }
        if (check_copies && !list.empty() && ptbr_tree_hash() != sent_tree) {
            print_formatted("P-TBR task %i: its tree is not task 0's after %i changes", myslavenum,
                            changes_seen + (took ? 1 : 0));
            print_newline();
            return stop_apart();
        }
        if (took) {
            ++changes_seen;
            seen.changed = true;
        }
    }
}

void send_move(int clip, int reroot, int dest, double score) {
    msg_begin(28);
    const int32_t f[5] = {myslavenum, clip, reroot, dest, msgnum};
    msg_put_ints(f, 5);
    if (slave_on_ptbr >= 2) msg_put_double(score);
    const msg_peer to = sister(0);
    msg_post(&to, 1, TAG_PTBR_MOVE);
    msg_end();
}

void send_share_done(int changes) {
    msg_begin(12);
    const int32_t f[3] = {myslavenum, 0, changes};
    msg_put_ints(f, 3);
    const msg_peer to = sister(0);
    msg_post(&to, 1, TAG_PTBR_MOVE);
    msg_end();
}

int worker_exchange(int clip, int reroot, int dest, int found, double score, int share_done) {
    const double t0 = ptbr_prof.on ? ptbr_profile_clock() : 0;
    if (found) send_move(clip, reroot, dest, score);
    orders_seen seen = read_orders(found ? WAIT_ACK : READ_WAITING);
    if (ptbr_prof.on) {
        const double t = ptbr_profile_clock() - t0;
        if (found) {
            ++ptbr_prof.moves_sent;
            ptbr_prof.ack_wait += t;
            ptbr_prof.ack_max = std::max(ptbr_prof.ack_max, t);
        } else {
            ptbr_prof.reading += t;
        }
    }
    if (seen.end) return PTBR_END;
    if (seen.changed) return PTBR_CHANGED;
    if (!share_done) return PTBR_GO;
    send_share_done(changes_seen);
    const double t1 = ptbr_prof.on ? ptbr_profile_clock() : 0;
    seen = read_orders(WAIT_CHANGE);
    if (ptbr_prof.on) {
        ++ptbr_prof.change_waits;
        ptbr_prof.change_wait += ptbr_profile_clock() - t1;
    }
    return seen.end ? PTBR_END : PTBR_CHANGED;
}

int leader_exchange(int clip, int reroot, int dest, int found, int share_done) {
    if (ptbr_collect(found, clip, reroot, dest, !share_done) && !sister_failed) return PTBR_CHANGED;
    if (!share_done && !sister_failed) return PTBR_GO;
    const double t0 = ptbr_prof.on ? ptbr_profile_clock() : 0;
    const int r = leader_wait(false) ? PTBR_CHANGED : PTBR_END;
    if (ptbr_prof.on) ptbr_prof.leader_wait += ptbr_profile_clock() - t0;
    return r;
}

int exchange(int clip, int reroot, int dest, int found, double score, int share_done) {
    if (myslavenum == 0) return leader_exchange(clip, reroot, dest, found, share_done);
    return worker_exchange(clip, reroot, dest, found, score, share_done);
}

// The messages of an aborted run waiting for this task, drained for up to seconds.
void drain_sister_messages(int seconds) {
    int cleaned = 0;
    const double began = progress_clock();
    const bool leader = myslavenum == 0;
    const int tag = leader ? TAG_PTBR_MOVE : TAG_PTBR_ORDERS;
    int turns = 0;
    while (seconds > 0 && progress_clock() - began < seconds) {
        int got = 0;
        for (int i = leader ? 1 : 0; i < (leader ? num_psisters : 1); ++i) {
            while (msg_probe(sister(i), tag) > 0) {
                msg_recv(sister(i), tag);
                msg_done();
                ++got;
            }
        }
        cleaned += got;
        if (got)
            turns = 0;
        else
            message_nap(&turns);
    }
    aborted_pswap = 0;
    print_formatted("P-ZEM: cleaned %i signals", cleaned);
    print_newline();
}

}  // namespace

int ptbr_take_move(int source) {
    // The sender field names the record written: it must be the sister the message came from.
    const int sender = msg_get_int();
    if (sender != source || sender < 1 || sender >= num_psisters) return -1;
    pswap_rec& p = pswaplist[static_cast<size_t>(sender)];
    const int clip = msg_get_int();
    if (clip == 0) {
        const int changes = msg_get_int();
        if (changes < 0) {
            if (changes != failed_count()) return -1;
            // The worker stopped abnormally: the run ends (the end order goes to the others).
            p.clip = 0;
            lost[static_cast<size_t>(sender)] = 1;
            failed[static_cast<size_t>(sender)] = 1;
            sister_failed = true;
            current_command = "ERROR";
            return 0;
        }
        // A worker that has not yet taken the last change is working still.
        if (changes >= changes_sent) p.clip = 0;
        return 0;
    }
    p.clip = clip;
    p.reroot = msg_get_int();
    p.dest = msg_get_int();
    p.msgnum = msg_get_int();
    p.score = slave_on_ptbr >= 2 ? msg_get_double() : 0.0;
    p.sender = sender;
    p.pending = 1;
    p.flag = 0;
    return 1;
}

void ptbr_start_messages() {
    check_copies = std::getenv("ZEM_PTBR_CHECK") != nullptr;
    ++runs_begun;
    changes_sent = changes_seen = 0;
    lost.assign(static_cast<size_t>(num_psisters), 0);
    failed.assign(static_cast<size_t>(num_psisters), 0);
    sister_failed = false;
    run_closed = false;
}

void ptbr_run_failed() {
    if (num_psisters <= 1 || run_closed) return;
    if (myslavenum == 0) {
        // The others' runs end; what they sent before they read the end order is what
        // "cleansig" drains.
        send_orders({});
        drop_waiting_moves();
        aborted_pswap = 1;
        return;
    }
    send_share_done(failed_count());
    await_end_order();
}

int ptbr_exchange(int clip, int reroot, int dest, int found, double score, int share_done) {
    return exchange(clip, reroot, dest, found, score, share_done);
}

void ptbr_controller() { leader_wait(true); }

void ptbr_clean_signals(int seconds) { drain_sister_messages(seconds); }

}  // namespace zem
