// Builders and their fuser: builders send the trees they build, the fuser takes them into its
// tree buffer, tells each builder how many it took (or to retouch them), and at its end stops
// them and sends its final score. The search decides when to call each of these.
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "parallel/msg.h"
#include "parallel/parallel.h"
#include "parallel/pvm_ops.h"
#include "parallel/pzem.h"
#include "parallel/sister.h"
#include "search/swappers.h"
#include "search/tree_slots.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include "data/data.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace zem {

int my_coord_fuser = -1;
std::vector<int32_t> psister_builder_ids, psister_fuser_ids;
int num_pbuilders = 0, num_pfusers = 0;
std::vector<uint16_t> ptrees_processed_from;
int checking_nap_time = 0, coordinator_wants_retouch = 0;
int stopped_by_coordinator = 0;

namespace {

// A builder's wait for its fuser's score gave up: the score may still come, and is then
// dropped when the builder's next coordinated search begins.
bool fuser_score_missed = false;

// The fuser's address in the table of all tasks.
int fuser_index() { return my_coord_fuser; }

void send_to_builders(int tag, int value) {
    for (int b = 1; b < num_pbuilders; ++b) {
        sister_msg_begin(4);
        msg_put_int(value);
        sister_msg_send(psister_builder_ids, b, tag);
    }
}

void answer_builder(int b, int code, int count) {
    sister_msg_begin(8);
    msg_put_int(code);
    msg_put_int(count);
    sister_msg_send(psister_builder_ids, b, TAG_FUSER_ANSWER);
}

// The builders whose search of this number ended in an error (they said so).
std::vector<uint8_t> builders_left;
int builders_left_search = -1;

bool builder_left(int b) {
    if (builders_left_search != stop_order_number()) {
        builders_left.assign(static_cast<size_t>(num_pbuilders), 0);
        builders_left_search = stop_order_number();
    }
    uint8_t& left = builders_left[static_cast<size_t>(b)];
    while (sister_msg_receive(psister_builder_ids, b, TAG_BUILDER_LEFT)) {
        const int n = msg_get_int();
        msg_done();
        if (n == stop_order_number()) left = 1;
    }
    return left != 0;
}

// Whether every builder of this fuser is gone (dead, or out of the search by an error), with
// nothing of it left to read (under PVM the daemon is asked at most once a second).
bool builders_all_gone(double* looked) {
    if (num_pbuilders < 2) return false;
    if (!mpi) {
        const double now = progress_clock();
        if (now - *looked < PVM_LOOK_SECONDS) return false;
        *looked = now;
    }
    for (int b = 1; b < num_pbuilders; ++b)
        if (!(builder_left(b) || sister_gone(psister_builder_ids, b)) ||
            sister_msg_waiting(psister_builder_ids, b))
            return false;
    return true;
}

}  // namespace

int fuser_collect_trees(int n, void (*store)(const int32_t* tree)) {
    // A round takes in at most one tree from each builder (two at least, which fusing needs):
    // with fewer builders than the trees asked for, waiting for them all would idle the fuser
    // through several replications of every builder, while fusing the trees already come lets
    // the builders' next trees meet a better pool sooner.
    n = std::min(n, std::max(2, num_pbuilders - 1));
    int count = 0;
    double looked = progress_clock();
    for (;;) {
        int pass = 0;
        for (int b = 1; b < num_pbuilders && trees_in_vault < max_vault_trees; ++b)
            pass += receive_trees_into_vault(psister_builder_ids, b, 1, 0);
        count += pass;
        if (userstop == 2) break;
        if (count >= 2 * n || (pass == 0 && count >= n) || trees_in_vault >= max_vault_trees) break;
        // Builders that died send nothing more: the trees already come are fused, and then the
        // search ends as if stopped (a fuser would otherwise wait for ever).
        if (pass == 0 && builders_all_gone(&looked)) {
            if (count > 0 || trees_in_vault > 0) break;
            print_strings("P-ZEM: this fuser cannot continue; its builders are dead or "
                          "unreachable");
            print_newline();
            userstop = 1;
            return 1;
        }
        usleep(10000);
        if (slave_poll_parent()) {
            userstop = 1;
            return 1;
        }
        if (userstop) return 1;
    }
    const int wanted = std::min(n, trees_in_vault);
    int moved = 0;
    for (; moved < wanted; ++moved) {
        if (trees_in_mem >= maxtrees) {
            print_formatted("P-ZEM: sorry, fuser slave cannot store more trees\n"
                            "       from builders (%i already in memory).",
                            maxtrees);
            userstop = 2;
            break;
        }
        int32_t* t = vault_tree[moved];
        const int b = t[0];
        if (b >= 0 && b < num_pbuilders) ++ptrees_processed_from[static_cast<size_t>(b)];
        t[0] = ntax;
        store(t);
    }
    // The trees not moved (a full buffer stops the search: userstop 2) stay in the vault and
    // were not counted for their builders, so no builder is told to drop them.
    if (moved > 0) {
        for (int k = moved; k < trees_in_vault; ++k)
            std::copy(vault_tree[k], vault_tree[k] + nodz, vault_tree[k - moved]);
        trees_in_vault -= moved;
    }
    return 0;
}

void ask_builders_retouch() {
    for (int b = 1; b < num_pbuilders; ++b)
        if (ptrees_processed_from[static_cast<size_t>(b)])
            answer_builder(b, 4, ptrees_processed_from[static_cast<size_t>(b)]);
}

void ack_builder_trees() {
    for (int b = 1; b < num_pbuilders; ++b) {
        answer_builder(b, 2, ptrees_processed_from[static_cast<size_t>(b)]);
        ptrees_processed_from[static_cast<size_t>(b)] = 0;
    }
}

void signal_builders(double score) {
    send_to_builders(TAG_SISTER_STOP, stop_order_number());
    for (int b = 1; b < num_pbuilders; ++b) {
        sister_msg_begin(8);
        msg_put_double(score);
        sister_msg_send(psister_builder_ids, b, TAG_FUSER_SCORE);
    }
}

void pause_builders() {
    if (my_coord_fuser < 0) send_to_builders(TAG_FUSER_PAUSE, 1);
}

void resume_builders() {
    if (my_coord_fuser < 0) send_to_builders(TAG_FUSER_RESUME, 1);
}

int builder_exchange_trees(int first) {
    std::vector<int32_t> tree(static_cast<size_t>(nodz), 0);
    for (int s = std::max(first, 0); s < trees_in_mem; ++s) {
        for (int v = 0; v < nodz; ++v) tree[static_cast<size_t>(v)] = mem_tree[s][v] & 0x7fffffff;
        send_trees_to_fuser(tree.data(), psister_ids, fuser_index());
    }
    if (slave_poll_parent()) {
        userstop = 1;
        return 1;
    }
    if (take_stop_order(psister_ids, fuser_index())) {
        userstop = 1;
        return 1;
    }
    if (!sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_ANSWER)) return 0;
    const int code = msg_get_int();
    int count = msg_get_int();
    msg_done();
    if (code == 2 && count > 0 && trees_in_mem > 0) {
        if (count >= trees_in_mem) count = trees_in_mem - 1;
        for (int s = count; s < trees_in_mem; ++s) {
            copy_tree_to_slot(mem_tree[s], s - count);
            treechk[s - count].score = treechk[s].score;
        }
        trees_in_mem -= count;
    } else if (code == 4) {
        coordinator_wants_retouch = count;
    }
    return 0;
}

void leave_fuser() {
    sister_msg_begin(4);
    msg_put_int(stop_order_number());
    sister_msg_send(psister_ids, fuser_index(), TAG_BUILDER_LEFT);
}

void builder_poll_fuser() {
    if (!sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_PAUSE)) return;
    checking_nap_time = 1;
    msg_get_int();
    msg_done();
    char kept[sizeof user_defined_cmdname];
    std::memcpy(kept, user_defined_cmdname, sizeof kept);
    std::strcpy(user_defined_cmdname, "...");
    // The resume is looked for with the waits' back-off, not once a second: the builder goes
    // back to work as soon as its fuser says so (the master is still polled at its own pace).
    int turns = 0;
    while (!sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_RESUME)) {
        if (slave_poll_parent() || userstop) {
            userstop = 1;
            checking_nap_time = 0;
            std::memcpy(user_defined_cmdname, kept, sizeof kept);
            return;
        }
        poll_nap(&turns);
    }
    msg_get_int();
    msg_done();
    checking_nap_time = 0;
    std::memcpy(user_defined_cmdname, kept, sizeof kept);
}

void drop_stale_fuser_score() {
    // Only a wait that gave up can have left a score behind; otherwise what is waiting is this
    // search's own: a builder that starts late (a loaded machine) may find its fuser already
    // ended, its stop order and score sent, and dropping that score would leave it waiting for
    // one that never comes.
    if (my_coord_fuser < 0 || !fuser_score_missed) return;
    fuser_score_missed = false;
    while (sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_SCORE)) {
        msg_get_double();
        msg_done();
    }
}

double receive_fuser_score() {
    // A dead fuser must not hold its builders for ever on busy cores: the wait pauses between
    // polls and ends after the give-up time, the builder keeping its trees.
    // The fuser's stop order comes just before its score: the polls of the master meanwhile
    // leave it to this wait.
    // A fuser the poll found dead (it then forgot its coordinator) sends nothing more; under
    // PVM the daemon is asked once a second whether the fuser still runs. MPI has no such
    // test, and a slave does not know the master's give-up time: once the master has ordered
    // a stop (during the building or during this wait), a live fuser, stopped too, sends its
    // score at once, so one second more is all the wait gives it (a score coming later is
    // dropped when the next coordinated search of this task begins).
    const int coordinator = my_coordinator;
    if (coordinator < 0) return -1.0;
    const time_t began = now_time(nullptr);
    const double began_clock = progress_clock();
    double looked = began_clock;
    my_coordinator = -1;
    double score = -1.0;
    int turns = 0;
    for (;;) {
        if (sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_SCORE)) {
            score = msg_get_double();
            msg_done();
            break;
        }
        if (giveuptime > 0 && seconds_since(began) > giveuptime) break;
        if (master_stop_clock >= 0 &&
            progress_clock() - std::max(master_stop_clock, began_clock) > 1.0)
            break;
        if (slave_poll_parent()) break;
        // Under PVM the fuser is looked at once a second (a request to the daemon), under
        // MPI its pool member's word at every turn.
        if (mpi || progress_clock() - looked >= PVM_LOOK_SECONDS) {
            looked = progress_clock();
            // Gone: a score it sent before it ended is taken all the same (messages of other
            // tags it left behind do not keep the builder waiting).
            if (sister_gone(psister_ids, fuser_index())) {
                if (sister_msg_receive(psister_ids, fuser_index(), TAG_FUSER_SCORE)) {
                    score = msg_get_double();
                    msg_done();
                }
                break;
            }
        }
        poll_nap(&turns);
    }
    my_coordinator = coordinator;
    if (score < 0) fuser_score_missed = true;
    return score;
}

}  // namespace zem
