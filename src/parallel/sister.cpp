// Messages between sister tasks: the send ring and its pending sends under MPI, trees into the
// vault, and the score sharing task 0 leads. Prints only the errors of its messages; the
// search decides what the scores mean.
#include "parallel/sister.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/job_data.h"
#include "parallel/mpi_ops.h"
#include "parallel/msg.h"
#include "parallel/pzem.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace zem {

std::vector<double> psister_best_scores;
std::vector<uint8_t> psister_got_end;
int job_scores_shared = 0;

namespace {

// The send ring of MPI: a message takes its size rounded up to 8 bytes from the next free
// position; the ring starts again at its beginning once that position reaches byte 1,000.
constexpr int RING_SIZE = 1024;
constexpr int RING_WRAP = 1000;
constexpr int INMSG_SIZE = 128;
char* xmul_coord_transbuf = nullptr;
int ring_position = 0;
int ring_start = 0;  // the bytes of the message begun
int ring_size = 0;

// A send not yet known to be over, with the bytes it goes from.
struct pending_send {
    int handle;
    int from, to;               // its bytes in the ring (to = from when it is a tree copy)
    std::vector<int32_t> copy;  // a tree's copy
};
std::vector<pending_send> pending;

// Task 0: the best of the scores read from the other tasks outside collect_sister_scores
// (for a status report), which the next collect_sister_scores still has to take; and the best
// score read from each task by either (the agreement's own table, psister_best_scores, only
// gets the scores a read ahead took from it).
double scores_read_ahead = 1e10;
std::vector<double> sister_scores_seen;
// Task 0: when the coordinated search began, and since when every task holding the job's best
// score has ended its hits (-1: not so).
double search_began = 0;
double holders_ended_at = -1;
// Task 0: when the tasks not yet ended were last looked at for their death (under PVM a
// request to the daemon each, made at most once a second).
double gone_looked = -1;
// The least time the tasks chasing the job's best are given once the tasks holding it ended.
constexpr double CHASE_SECONDS = 3;

// Forgets the sends that are over; with a range, waits for those whose bytes overlap it.
void settle_sends(int from, int to) {
    for (size_t k = 0; k < pending.size();) {
        pending_send& p = pending[k];
        const bool overlaps = p.from < to && from < p.to;
        if (mpx_send_done(p.handle, overlaps ? 1 : 0)) {
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(k));
            continue;
        }
        ++k;
    }
}

msg_peer sister_peer(const std::vector<int32_t>& ids, int i) {
    if (!mpi) return msg_peer{MSG_PVM, ids[static_cast<size_t>(i)]};
    return msg_peer{mpi_sisters, ids[static_cast<size_t>(i)]};
}

}  // namespace

int sister_gone(const std::vector<int32_t>& ids, int i) {
    if (!mpi) return pvmx_pstat(ids[static_cast<size_t>(i)]) != 0;
    // The member's word is read once; the sisters' ranks stay those of the job.
    static std::vector<uint8_t> gone;
    const int rank = ids[static_cast<size_t>(i)];
    if (rank < 0) return 0;
    if (gone.size() <= static_cast<size_t>(rank)) gone.resize(static_cast<size_t>(rank) + 1, 0);
    const msg_peer from{mpi_sisters, rank};
    if (!gone[static_cast<size_t>(rank)] && msg_probe(from, TAG_TASK_LOST) > 0) {
        msg_recv(from, TAG_TASK_LOST);
        msg_done();
        gone[static_cast<size_t>(rank)] = 1;
    }
    // A sister whose member died is named by the job's master (its tag, the task).
    const msg_peer master{mpi_parentcomm, 0};
    while (msg_probe(master, TAG_TASK_LOST) > 0) {
        msg_recv(master, TAG_TASK_LOST);
        msg_get_int();
        const int task = msg_get_int();
        msg_done();
        if (task < 0 || task >= MAXTASKS) continue;
        if (gone.size() <= static_cast<size_t>(task)) gone.resize(static_cast<size_t>(task) + 1, 0);
        gone[static_cast<size_t>(task)] = 1;
    }
    return gone[static_cast<size_t>(rank)];
}

void set_up_sisters() {
    if (mpi) {
        psister_ids.resize(static_cast<size_t>(num_psisters));
        for (int i = 0; i < num_psisters; ++i) psister_ids[static_cast<size_t>(i)] = i;
    }
    psister_best_scores.assign(static_cast<size_t>(num_psisters), 1e10);
    psister_got_end.assign(static_cast<size_t>(num_psisters), 0);
    scores_read_ahead = 1e10;
    sister_scores_seen.assign(static_cast<size_t>(num_psisters), 1e10);
    search_began = progress_clock();
    holders_ended_at = -1;
    gone_looked = -1;
}

void sister_msg_begin(int size) {
    msg_begin(static_cast<uint64_t>(size));
    if (!mpi) return;
    if (!xmul_coord_transbuf) xmul_coord_transbuf = new char[RING_SIZE];
    if (ring_position >= RING_WRAP) ring_position = 0;
    ring_size = (size + 7) / 8 * 8;
    ring_start = ring_position;
    ring_position += ring_size;
    // The bytes are about to be written again: the sends from them must be over.
    settle_sends(ring_start, ring_start + ring_size);
}

void sister_msg_send(const std::vector<int32_t>& ids, int i, int tag) {
    if (!mpi) {
        if (i >= 0) {
            msg_send(sister_peer(ids, i), tag);
        } else {
            std::vector<msg_peer> all;
            for (int s = 0; s < num_psisters; ++s)
                if (s != myslavenum) all.push_back(sister_peer(ids, s));
            msg_mcast(all.data(), static_cast<int>(all.size()), tag);
        }
        msg_end();
        return;
    }
    // One entry: a table of i + 1 entries of which the first i are left out.
    if (i >= 0)
        sister_msg_send_each(ids, i + 1, -1, tag, i);
    else
        sister_msg_send_each(ids, num_psisters, myslavenum, tag);
}

void sister_msg_send_each(const std::vector<int32_t>& ids, int n, int me, int tag, int from) {
    const int bytes = msg_packed_bytes();
    if (bytes > ring_size) msg_damaged();
    std::memcpy(xmul_coord_transbuf + ring_start, mpi_buffer, static_cast<size_t>(bytes));
    msg_end();
    for (int s = from; s < n; ++s) {
        if (s == me) continue;
        const int h = mpx_isend(mpi_sisters, ids[static_cast<size_t>(s)], tag,
                                xmul_coord_transbuf + ring_start, bytes);
        if (h >= 0) pending.push_back(pending_send{h, ring_start, ring_start + ring_size, {}});
    }
}

int sister_msg_waiting(const std::vector<int32_t>& ids, int i) {
    return msg_probe(sister_peer(ids, i), -1) > 0;
}

int sister_msg_receive(const std::vector<int32_t>& ids, int i, int tag) {
    const msg_peer from = sister_peer(ids, i);
    if (mpi) {
        mpx_status st{0, 0, 0};
        if (mpx_iprobe(from.comm, from.id, tag, &st) != 1) return 0;
        if (st.bytes >= INMSG_SIZE)
            error_printf("Internal error - MSG SIZE TOO LARGE - %i\n", st.bytes);
    } else if (msg_probe(from, tag) <= 0) {
        return 0;
    }
    if (msg_recv(from, tag) != 0) {
        msg_done();
        return 0;
    }
    return 1;
}

// The bytes of sends given up at a search's end: MPI may still read them.
static std::vector<std::vector<int32_t>> abandoned_copies;

void sister_sends_finish() {
    // A sister whose search is over reads nothing more: a send to it (a large message, which
    // waits for its receiver) is waited for a little, then left to MPI.
    const double began = progress_clock();
    int turns = 0;
    while (!pending.empty() && progress_clock() - began < 1.0) {
        settle_sends(0, 0);
        if (!pending.empty()) poll_nap(&turns);
    }
    for (pending_send& p : pending) {
        mpx_send_abandon(p.handle);
        if (!p.copy.empty()) abandoned_copies.push_back(std::move(p.copy));
    }
    pending.clear();
}

void send_trees_to_fuser(const int32_t* tree, const std::vector<int32_t>& ids, int i) {
    if (!mpi) {
        msg_begin(static_cast<uint64_t>(nodz) * 4);
        msg_put_ints(tree, nodz);
        msg_send(sister_peer(ids, i), TAG_SISTER_TREE);
        msg_end();
        return;
    }
    settle_sends(0, 0);
    // The tree goes from a copy: the sender's own may change while the send is pending.
    pending_send p{-1, 0, 0, std::vector<int32_t>(tree, tree + nodz)};
    p.handle = mpx_isend(mpi_sisters, ids[static_cast<size_t>(i)], TAG_SISTER_TREE, p.copy.data(),
                         nodz * 4);
    if (p.handle >= 0) pending.push_back(std::move(p));
}

// ---- The vault of the exchange ------------------------------------------------------------------

// The vault carved for the search under way (its slots go back to the buffer at its end).
static int carved_vault = 0;

int sister_vault_ready(int wanted) {
    if (have_vault) return trees_in_vault == 0 && max_vault_trees >= wanted;
    const int keep = maxtrees - wanted;
    if (wanted < 1 || keep < 1 || keep < trees_in_mem) return 0;
    normalize_tree_slots();
    set_tree_vault(keep, wanted);
    // The search restores the buffer's size at its end: the vault's slots stay out of it.
    real_maxtrees = maxtrees;
    carved_vault = wanted;
    print_formatted("P-ZEM: tree-vault set for %i trees (to exchange trees among tasks)", wanted);
    print_newline();
    return 1;
}

void sister_vault_done() {
    if (!carved_vault) return;
    carved_vault = 0;
    release_tree_vault();
    real_maxtrees = maxtrees;
}

int receive_trees_into_vault(const std::vector<int32_t>& ids, int i, int note_sender, int wait) {
    if (trees_in_vault >= max_vault_trees) {
        print_formatted("P-ZEM: Cannot store more trees in the vault (%i stored now)",
                        trees_in_vault);
        userstop = 2;
        return 0;
    }
    const msg_peer from = sister_peer(ids, i);
    int turns = 0;
    while (msg_probe(from, TAG_SISTER_TREE) <= 0) {
        if (!wait) return 0;
        // A sister that died before its tree came must not hold this task: the master can
        // stop the wait.
        if (slave_poll_parent()) {
            userstop = 1;
            return 0;
        }
        poll_nap(&turns);
    }
    if (mpi) {
        mpx_status st{0, 0, 0};
        mpx_iprobe(from.comm, from.id, TAG_SISTER_TREE, &st);
        if (st.bytes > nodz * 4)
            error_exit("Internal error - SIZE OF TREE MSG TOO LARGE\n"
                       "Did you change the dataset in one of the slaves?\n");
    }
    if (msg_recv(from, TAG_SISTER_TREE) != 0) {
        msg_done();
        return 0;
    }
    int32_t* slot = vault_tree[trees_in_vault];
    std::fill_n(slot, nodz, 0);
    const int n = mpi ? static_cast<int>(std::min<int64_t>(msg_bytes_left() / 4, nodz)) : nodz;
    msg_get_ints(slot, n);
    msg_done();
    if (note_sender) slot[0] = i;
    ++trees_in_vault;
    return 1;
}

// ---- Score sharing ------------------------------------------------------------------------------

namespace {

// The tasks that share their scores: all tasks of the job, or the fusers of the groups; the
// entry of this task, 0 being the one that gives the verdict.
struct share_table {
    const std::vector<int32_t>& ids;
    int n, me;
};

share_table all_tasks() { return share_table{psister_ids, num_psisters, myslavenum}; }

share_table all_fusers() {
    int me = 0;
    const int32_t mine = psister_ids[static_cast<size_t>(myslavenum)];
    for (int f = 0; f < num_pfusers; ++f)
        if (psister_fuser_ids[static_cast<size_t>(f)] == mine) me = f;
    return share_table{psister_fuser_ids, num_pfusers, me};
}

// The message begun to every entry of the table but this task's.
void send_to_others(const share_table& t, int tag) {
    if (!mpi) {
        std::vector<msg_peer> all;
        for (int s = 0; s < t.n; ++s)
            if (s != t.me) all.push_back(sister_peer(t.ids, s));
        msg_mcast(all.data(), static_cast<int>(all.size()), tag);
        msg_end();
        return;
    }
    sister_msg_send_each(t.ids, t.n, t.me, tag);
}

void send_score(const share_table& t, double score) {
    sister_msg_begin(8);
    msg_put_double(score);
    if (t.me == 0)
        send_to_others(t, TAG_SISTER_SCORE);
    else
        sister_msg_send(t.ids, 0, TAG_SISTER_SCORE);
}

// Every score waiting from entry s on the score tag: the lowest of them and best.
double scores_waiting(const share_table& t, int s, double best) {
    while (sister_msg_receive(t.ids, s, TAG_SISTER_SCORE)) {
        const double x = msg_get_double();
        msg_done();
        if (x >= 0 && x < best) best = x;
    }
    return best;
}

void report_end(const share_table& t, int stop_state, double score) {
    if (t.me == 0) return;
    sister_msg_begin(12);
    msg_put_double(score);
    msg_put_int(stop_state);
    sister_msg_send(t.ids, 0, TAG_SISTER_END);
}

// Task 0: whether task s has reported a score within best (the lowest it reported at all).
bool holds_best(int s, double best) {
    const size_t k = static_cast<size_t>(s);
    return std::min(psister_best_scores[k], sister_scores_seen[k]) <= best;
}

// Task 0, the score shared among all tasks: the tasks that hold the job's best score (best) have
// all ended their hits, and so confirmed it; the tasks still chasing that score (searching, or
// ended with a worse one) may chase it on a hard matrix far longer than any task needed to
// find it, or without end. They are given as long again as the search had taken when the
// holders had all ended, and 3 seconds at least; then they are stopped by a stop order and
// count as ended by a stop. 1 when so; 0, with nothing sent, before that, while a task holding the
// score is still at its hits or, unless task 0 holds it itself (self_holds), while no other task
// holds it.
int stop_chasing_tasks(const share_table& t, double best, bool self_holds) {
    bool holder = self_holds, at_hits = false;
    for (int s = 1; s < t.n; ++s) {
        if (!holds_best(s, best)) continue;
        holder = true;
        if (!(psister_got_end[static_cast<size_t>(s)] & 1)) at_hits = true;
    }
    if (!holder || at_hits) {
        holders_ended_at = -1;
        return 0;
    }
    const double now = progress_clock();
    if (holders_ended_at < 0) holders_ended_at = now;
    if (now - holders_ended_at < std::max(holders_ended_at - search_began, CHASE_SECONDS)) return 0;
    for (int s = 1; s < t.n; ++s) {
        const size_t k = static_cast<size_t>(s);
        uint8_t& g = psister_got_end[k];
        if ((g & 1) && (holds_best(s, best) || g >= 2)) continue;
        sister_msg_begin(4);
        msg_put_int(stop_order_number());
        sister_msg_send(t.ids, s, TAG_SISTER_STOP);
        g = 3;
    }
    return 1;
}

// Task 0: the scores and end reports waiting from entry s on, into its entries of the tables.
// A task that died without ending its hits has ended, stopped and without a score: the others
// do not wait for it (nor for the score it may hold).
void take_reports(const share_table& t, int s, bool look_for_gone) {
    double& x = psister_best_scores[static_cast<size_t>(s)];
    uint8_t& g = psister_got_end[static_cast<size_t>(s)];
    // A score read may be newer than an end report read after it (the task searched again):
    // the lowest score seen from the task tells whether it holds the job's best.
    const double y = scores_waiting(t, s, 1e10);
    x = std::min(x, y);
    if (&t.ids == &psister_ids) {
        double& seen = sister_scores_seen[static_cast<size_t>(s)];
        seen = std::min(seen, y);
    }
    while (sister_msg_receive(t.ids, s, TAG_SISTER_END)) {
        const double score = msg_get_double();
        const int stopped = msg_get_int();
        msg_done();
        g = static_cast<uint8_t>(1 | (stopped ? 2 : 0));
        x = score;
    }
    if (look_for_gone && !(g & 1) && sister_gone(t.ids, s) && !sister_msg_waiting(t.ids, s)) {
        g = 3;
        x = 1e10;
        if (&t.ids == &psister_ids) sister_scores_seen[static_cast<size_t>(s)] = 1e10;
    }
}

// Whether the tasks not yet ended are to be looked at now (every time under MPI, where the
// word of a death is a message from the task's place; once a second under PVM).
bool look_for_gone_now() {
    if (mpi) return true;
    const double now = progress_clock();
    if (gone_looked >= 0 && now - gone_looked < PVM_LOOK_SECONDS) return false;
    gone_looked = now;
    return true;
}

void send_verdict(const share_table& t, double best, int done) {
    sister_msg_begin(12);
    msg_put_double(best);
    msg_put_int(done);
    send_to_others(t, TAG_SISTER_VERDICT);
}

// One step of the agreement. Among fusers a fuser that has not ended, or ended with a worse
// score, only keeps the verdict from being "done": the verdict goes out when the best score
// improved or all are done.
double coordinate(const share_table& t, int* done, int stop_state, double own, bool fusers) {
    double best = own;
    if (t.me != 0) {
        // Another fuser has no coordinator whose death its polls notice (its builders have it
        // for theirs): once the first fuser is gone, and what it sent before is read, no
        // verdict will come, and the others are done with it.
        const bool first_gone = fusers && look_for_gone_now() && sister_gone(t.ids, 0);
        if (!stop_state)
            best = scores_waiting(t, 0, best);
        else
            scores_waiting(t, 0, 1e10);
        *done = 0;
        while (sister_msg_receive(t.ids, 0, TAG_SISTER_VERDICT)) {
            const double x = msg_get_double();
            *done = msg_get_int();
            msg_done();
            if (x < best) best = x;
        }
        if (first_gone) *done = 1;
        return best;
    }
    *done = 1;
    bool changed = false;
    const bool look = look_for_gone_now();
    for (int s = 1; s < t.n; ++s) {
        take_reports(t, s, look);
        const double x = psister_best_scores[static_cast<size_t>(s)];
        uint8_t& g = psister_got_end[static_cast<size_t>(s)];
        if (g == 0) {
            *done = 0;
            if (!fusers) changed = true;
        }
        if (x < best) {
            if (g < 2 && !stop_state) *done = 0;
            changed = true;
            best = x;
        } else if (x > best && g < 2 && !stop_state) {
            *done = 0;
            if (!fusers) {
                // That task ended with a worse score: it has to search on and report again.
                changed = true;
                g = 0;
            }
        }
    }
    // Task 0 has ended its hits with the job's best score: the tasks that cannot reach it do
    // not keep the job waiting once every task holding it has ended too.
    if (!*done && !fusers && !stop_state && own <= best && stop_chasing_tasks(t, best, true)) {
        *done = 1;
        changed = true;
    }
    if (changed || *done) send_verdict(t, best, *done);
    return best;
}

}  // namespace

void send_best_score(double score) { send_score(all_tasks(), score); }

void leave_score_sharing(bool fusers) {
    const share_table t = fusers ? all_fusers() : all_tasks();
    if (t.me != 0) {
        // Ended by a stop, with no score: the agreement waits for it no longer.
        report_end(t, 1, 1e10);
        return;
    }
    // The verdict "all done" ends the waits of the others, and (among all tasks) the stop
    // order the searches of those still at their hits.
    send_verdict(t, 1e10, 1);
    if (!fusers) broadcast_stop();
}

// Task 0: the scores waiting from the other tasks, each task's best kept in its entry of
// sister_scores_seen; the best of them (1e10 when none).
static double read_sister_scores(bool ahead) {
    const share_table t = all_tasks();
    double best = 1e10;
    // Under MPI one probe of any sister tells whether a score waits at all: each probe of a
    // pool task crosses its member's socket, and this is looked at ten times a second.
    if (mpi && mpx_iprobe(mpi_sisters, MPX_ANY, TAG_SISTER_SCORE, nullptr) != 1) return best;
    for (int s = 1; s < num_psisters && static_cast<size_t>(s) < sister_scores_seen.size(); ++s) {
        const double x = scores_waiting(t, s, 1e10);
        double& kept = sister_scores_seen[static_cast<size_t>(s)];
        if (x < kept) kept = x;
        // A read ahead for a report takes the message the agreement would have read: the
        // agreement's table gets the score all the same.
        if (ahead && static_cast<size_t>(s) < psister_best_scores.size() &&
            x < psister_best_scores[static_cast<size_t>(s)])
            psister_best_scores[static_cast<size_t>(s)] = x;
        best = std::min(best, x);
    }
    return best;
}

double collect_sister_scores(double own) {
    const share_table t = all_tasks();
    if (myslavenum != 0) return scores_waiting(t, 0, own);
    own = std::min({own, scores_read_ahead, read_sister_scores(false)});
    scores_read_ahead = 1e10;
    return own;
}

int chasing_task0_may_stop(double target) {
    if (!job_scores_shared || myslavenum != 0 || num_psisters < 2) return 0;
    const share_table t = all_tasks();
    scores_read_ahead = std::min(scores_read_ahead, read_sister_scores(true));
    double best = target;
    const bool look = look_for_gone_now();
    for (int s = 1; s < t.n; ++s) {
        take_reports(t, s, look);
        best = std::min({best, psister_best_scores[static_cast<size_t>(s)],
                         sister_scores_seen[static_cast<size_t>(s)]});
    }
    if (!stop_chasing_tasks(t, best, false)) return 0;
    send_verdict(t, best, 1);
    return 1;
}

double sisters_best_known() {
    if (!job_scores_shared || myslavenum != 0) return 1e10;
    scores_read_ahead = std::min(scores_read_ahead, read_sister_scores(true));
    double best = 1e10;
    for (size_t s = 1; s < sister_scores_seen.size(); ++s)
        best = std::min(best, sister_scores_seen[s]);
    for (size_t s = 1; s < psister_best_scores.size(); ++s)
        best = std::min(best, psister_best_scores[s]);
    return best;
}

void report_end_to_coordinator(int stop_state, double score) {
    report_end(all_tasks(), stop_state, score);
}

double coordinate_scores(int* done, int stop_state, double own) {
    return coordinate(all_tasks(), done, stop_state, own, false);
}

void send_best_score_fusers(double score) { send_score(all_fusers(), score); }

void report_end_to_coordinator_2(int stop_state, double score) {
    report_end(all_fusers(), stop_state, score);
}

double coordinate_scores_fusers(int* done, int stop_state, double own) {
    return coordinate(all_fusers(), done, stop_state, own, true);
}

namespace {
int coordinated_search_number = 0;  // this task's coordinated searches so far
int early_stop_number = 0;          // a stop order taken for a later search, or 0
}  // namespace

void begin_coordinated_stops() { ++coordinated_search_number; }
int stop_order_number() { return coordinated_search_number; }

void broadcast_stop() {
    sister_msg_begin(4);
    msg_put_int(stop_order_number());
    sister_msg_send(psister_ids, -1, TAG_SISTER_STOP);
}

int take_stop_order(const std::vector<int32_t>& ids, int from) {
    int stop = 0;
    if (early_stop_number == coordinated_search_number) {
        stop = 1;
        early_stop_number = 0;
    }
    while (sister_msg_receive(ids, from, TAG_SISTER_STOP)) {
        const int n = msg_get_int();
        msg_done();
        if (n == coordinated_search_number)
            stop = 1;
        else if (n > coordinated_search_number)
            early_stop_number = n;
    }
    if (stop) stopped_by_coordinator = 1;
    return stop;
}

int check_stop_order() { return take_stop_order(psister_ids, 0) || userstop ? 1 : 0; }

}  // namespace zem
