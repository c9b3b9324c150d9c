// The coordinated combined search among the tasks of one job: the refusals and set-up of
// "pcoord", the score sharing of the hit loop, the agreement of the tasks at the end of the
// search (task 0 gives the verdict), and the division of the tasks into builders and fusers.
#include "search/xmult_coord.h"
#include "data/data.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "parallel/parallel.h"
#include "parallel/pzem.h"
#include "parallel/sister.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "search/xmult_settings.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

namespace zem {

int xmult_coord_restart = 0;

namespace {

// What the search changes for its own time and gives back at its end.
double kept_giveup = -1.0;
char kept_cmdname[sizeof user_defined_cmdname] = "";
int kept_have_cmdname = 0;
bool coordinated = false;
bool started = false;  // the set-up passed its refusals: the sisters may be waiting for us
bool sharing = false;
double fuser_sent = 1e10;            // the best score this fuser has sent to the other fusers
double reported_round_score = 1e10;  // the best score of a round made news by this search

double margin() { return dovodu || actlandnc ? 1e-9 : 0; }

void note_new_target(double from, double to) {
    print_formatted("N.B. updating target score (%s) ", bound_text(from));
    print_formatted("to %s (found by other slaves)\n", bound_text(to));
}

// A better score found by another task: the new target, a lower give-up score, counts anew.
void take_sisters_target(double g) {
    note_new_target(xmul_target, g);
    if (xmul_giveup >= 0 && g < xmul_giveup) xmul_giveup = g;
    xmul_target = g;
    hitsdone = 0;
    current_replication = 0;
    startsaveas = 0;
    xmult_coord_restart = 1;
    if (is_coord_xmult & 4) trees_in_vault = 0;
}

}  // namespace

void xmult_coord_show(const char* name) {
    std::strncpy(user_defined_cmdname, name, sizeof user_defined_cmdname - 1);
    have_user_defined_cmdname = 1;
}

void xmult_coord_after_loop() {
    // The coordinator's stop order is the normal end of a task's coordinated search.
    if (coordinated && stopped_by_coordinator && userstop == 1) userstop = 0;
}

// Scores are shared among all tasks (modes 1 and 4), or among the fusers of the groups (mode
// 3 with two fusers at least).
bool xmult_coord_sharing() { return coordinated && sharing && !(is_coord_xmult & 2); }
static bool fusers_share() {
    return coordinated && sharing && (is_coord_xmult & 2) && my_coord_fuser < 0;
}

void xmult_coord_checks() {
    coordinated = false;
    if (!is_coord_xmult) return;
    if (!xmul_fuserounds && !dotreehyb)
        error_exit("Option \"pcoord\" is valid only when using tree fusing or hybridization");
    if (!xmul_update) error_exit("Option \"pcoord\" is invalid together with \"noupdate\"");
    if (!iamslave) error_exit("Option \"pcoord\" is valid only within slave tasks");
    if (slave_running_a_sector)
        error_exit("Option \"pcoord\" is invalid within tasks for sectorial searches");
    if (jaking) error_exit("Option \"pcoord\" is invalid within resampling or similar commands");
    if (suboptimal != 0)
        error_exit("Option \"pcoord\" is invalid for keeping suboptimal trees (\"subopt\")");
    if ((is_coord_xmult & 1) && !(is_coord_xmult & 4) && xmul_consense > 0)
        error_printf("Option \"pcoord 1\" is not valid together with consensus stabilization;\n"
                     "either use \"xmult = consen %i pcoord 4\", or \"xmult = noconsen pcoord 1\"\n"
                     "(and note that \"pcoord 4\" also shares scores among tasks)",
                     xmul_consense);
    if ((is_coord_xmult & 4) && xmul_consense <= 0)
        error_exit("Option \"pcoord 4\" is valid only together with consensus stabilization;\n"
                   "you need to set consensus stabilization explicitly (with \"xmult=consen N\")");
    if (xmul_wagstart && !xmul_prvmix) {
        print_strings("P-ZEM: Options \"pcoord *\" and \"noxmix\" are not meaningful\n"
                      "       together; will use \"xmix\" (and retain \"pcoord *\")\n");
        xmul_xmix = 1;
    }
    coordinated = true;
}

// The groups of builders and fusers, and this task's part in its group.
static void set_up_groups() {
    const int g = builder_ratio > 0 ? builder_ratio : num_psisters;
    if (g < 3) error_printf("Cannot use groups of builders+fuser of %i (minimum is 3)!", g);
    if (g > num_psisters)
        error_printf("Cannot use groups of builders+fuser of %i, with a total of %i slave tasks!",
                     g, num_psisters);
    if (!sister_vault_ready(2 * g))
        error_printf("\nP-ZEM: For separate fusers (\"xmult=pcoord 2/3\"), you need an empty "
                     "tree-vault\n         that can hold at least twice as many trees as the group "
                     "size (%i).\n         This is used to exchange trees between tasks during the "
                     "run; you can\n         set it with \"hold M/V;\", where M=max. trees and "
                     "V=vault-size.\n",
                     g);
    std::vector<int> groups(static_cast<size_t>(num_psisters));
    assign_fuser_groups(groups.data(), num_psisters, g);
    const int mine = groups[static_cast<size_t>(myslavenum)];
    my_coord_fuser = mine == myslavenum ? -1 : mine;
    my_coordinator = my_coord_fuser;
    psister_builder_ids.clear();
    psister_fuser_ids.clear();
    if (my_coord_fuser < 0) {
        for (int t = 0; t < num_psisters; ++t) {
            const int32_t id = psister_ids[static_cast<size_t>(t)];
            if (groups[static_cast<size_t>(t)] == t) psister_fuser_ids.push_back(id);
            if (t == myslavenum)
                psister_builder_ids.insert(psister_builder_ids.begin(), id);
            else if (groups[static_cast<size_t>(t)] == myslavenum)
                psister_builder_ids.push_back(id);
        }
    }
    num_pbuilders = static_cast<int>(psister_builder_ids.size());
    num_pfusers = static_cast<int>(psister_fuser_ids.size());
    ptrees_processed_from.assign(static_cast<size_t>(std::max(num_pbuilders, 1)), 0);
    coordinator_wants_retouch = 0;
}

bool xmult_coord_builder() { return coordinated && (is_coord_xmult & 2) && my_coord_fuser >= 0; }
bool xmult_coord_fuser() { return coordinated && (is_coord_xmult & 2) && my_coord_fuser < 0; }

void xmult_coord_setup() {
    started = false;
    xmult_coord_restart = 0;
    stopped_by_coordinator = 0;
    fuser_sent = 1e10;
    reported_round_score = 1e10;
    if (!coordinated) return;
    begin_coordinated_stops();
    kept_giveup = xmul_giveup;
    std::memcpy(kept_cmdname, user_defined_cmdname, sizeof kept_cmdname);
    kept_have_cmdname = have_user_defined_cmdname;
    set_up_sisters();
    // Consensus stabilization keeps in task 0's vault every tree the tasks send between two
    // consensus checks, as many as the hits between them, which grow with the search: a
    // vault carved here could not be sized for the run, so the user sets one.
    if ((is_coord_xmult & 4) && (!have_vault || !sister_vault_ready(2 * num_psisters)))
        error_printf("\nP-ZEM: For coordinated consensus stabilization (\"xmult=pcoord 4\"),\n"
                     "         you need an empty tree-vault that can hold at least twice as\n"
                     "         many trees as tasks in the job (%i). This is used to exchange\n"
                     "         trees between tasks during the run; you can set the vault\n"
                     "         with \"hold M/V;\", where M=max. trees and V=vault-size.\n",
                     num_psisters);
    my_coordinator = myslavenum == 0 ? -1 : 0;
    sharing = is_coord_xmult & 1;
    if (is_coord_xmult & 2) set_up_groups();
    // Fusers share scores only when there are two of them at least.
    if ((is_coord_xmult & 2) && num_pfusers < 2) sharing = false;
    started = true;
    job_scores_shared = xmult_coord_sharing() ? 1 : 0;
}

bool xmult_coord_consensus() { return coordinated && (is_coord_xmult & 4); }

int xmult_coordinated_consensus(int H, int first, int have, int want, int* hits) {
    (void)H;
    *hits = 0;
    if (myslavenum != 0) {
        send_consensus_trees(first, 1, 1, xmul_target);
        return check_stop_order();
    }
    send_consensus_trees(first, 1, 0, xmul_target);
    for (int round = 0; round < 10 && have + *hits < want; ++round) {
        const double target = xmul_target;
        const int h = receive_consensus_trees(have + *hits, want, &xmul_target);
        if (h < 0) {
            if (userstop) return 1;
            // A task reached a better score: everything starts again for it.
            if (xmul_target < target) {
                if (xmul_giveup >= 0 && xmul_target < xmul_giveup) xmul_giveup = xmul_target;
                trees_in_vault = 0;
            }
            return -1;
        }
        *hits += h;
        if ((h == 0 && round > 0) || userstop) break;
    }
    return 0;
}

void xmult_coord_note_hits() {
    if (xmult_coord_consensus() && myslavenum == 0)
        print_formatted("(this is the total number of hits by all %i tasks)\n", num_psisters);
}

void xmult_coord_replication_score(double score) {
    if (xmult_coord_sharing() && score < xmul_target - margin()) send_best_score(score);
}

void xmult_coord_better_score(double score) {
    if (xmult_coord_sharing()) send_best_score(score);
    if (fusers_share() && score < fuser_sent) {
        send_best_score_fusers(score);
        fuser_sent = score;
    }
}

void xmult_coord_round_score(double score) {
    if (iamslave && score < bescore && score < reported_round_score) {
        reported_round_score = score;
        update_best_score_in_run(score);
        slave_best_news();
    }
    if (!fusers_share()) return;
    // Only a better score is news to the other fusers: the rounds do not flood them.
    if (score < fuser_sent) {
        send_best_score_fusers(score);
        fuser_sent = score;
    }
    if (score < xmul_target) {
        xmul_target = score;
        startsaveas = 0;
    }
    if (xmul_giveup >= 0 && score < xmul_giveup) xmul_giveup = score;
}

double sync_target_with_sisters(double s) {
    const double m = std::min(s, bescore);
    const double g = collect_sister_scores(m);
    // Task 0 relays what it learns to every other task.
    if (myslavenum == 0 && g < m - margin()) send_best_score(g);
    if (xmul_target > g + margin()) take_sisters_target(g);
    return std::min(m, g);
}

int xmult_shared_scores(int H) {
    (void)H;  // the hybridization buffers stay the driver's
    const bool fusers = fusers_share();
    // The job's consensus ends by task 0's stop order, not by agreement on scores.
    if ((!xmult_coord_sharing() || (is_coord_xmult & 4)) && !fusers) return 0;
    // The hits are done, or the buffer filled (stop state 2): any other stop ends the search
    // (a fuser tells the other fusers it is out).
    if (userstop != 0 && userstop != 2) {
        if (fusers) report_end_to_coordinator_2(1, 1e10);
        // Stopped while chasing the job's best, which the tasks holding it confirmed: this
        // task's trees, all worse, are not the job's result.
        if (stopped_by_coordinator && bescore > xmul_target + margin()) trees_in_mem = 0;
        return 0;
    }
    const int stop_state = userstop;
    if (fusers)
        report_end_to_coordinator_2(stop_state, bescore);
    else
        report_end_to_coordinator(stop_state, bescore);
    const bool paused = fusers && prest_builders_on_xmult;
    if (paused) pause_builders();
    xmult_coord_show("done?");
    for (int round = 0;; ++round) {
        if (round > 0) usleep(round <= 50 ? 100000 : 1000000);
        const bool news = slave_news_for_master();
        if ((news || (round > 0 && (round % 25 == 0 || round > 50))) && slave_poll_parent()) {
            userstop = 1;
            if (hitsdone == 0) trees_in_mem = 0;
            if (paused) resume_builders();
            return 0;
        }
        int done = 0;
        const double best = fusers ? coordinate_scores_fusers(&done, stop_state, bescore)
                                   : coordinate_scores(&done, stop_state, bescore);
        const bool better = best < xmul_target - margin() || best < bescore - margin();
        if (better && !stop_state) {
            // The job's best is the target; bescore stays the score of this task's trees.
            take_sisters_target(best);
            if (fusers) {
                xmult_coord_show("fuse");
            } else {
                std::memcpy(user_defined_cmdname, kept_cmdname, sizeof kept_cmdname);
                have_user_defined_cmdname = kept_have_cmdname;
            }
            if (paused) resume_builders();
            search_report(bescore, 1);
            return 1;
        }
        if (done) {
            if (paused) resume_builders();
            return 0;
        }
    }
}

// A search that ends in an error leaves its sisters nothing to wait for: the agreement on
// scores and a fuser no longer count on it (its fuser's builders are stopped below, and task
// 0's stop order ends the consensus stabilization), so that the job ends and the master gets
// what the other tasks found.
static void leave_sisters_on_error() {
    if (xmult_coord_builder()) {
        leave_fuser();
    } else if (fusers_share()) {
        leave_score_sharing(true);
    } else if (xmult_coord_sharing() && !(is_coord_xmult & 4)) {
        leave_score_sharing(false);
    }
}

void xmult_coord_end() {
    if (!coordinated) return;
    if (started && std::uncaught_exceptions() > 0) leave_sisters_on_error();
    // Task 0 ends the job's consensus stabilization however its search ended.
    if (started && (is_coord_xmult & 4) && myslavenum == 0) broadcast_stop();
    // A fuser stops its builders and tells them its score however its search ended.
    if (started && xmult_coord_fuser()) signal_builders(bescore);
    // The vault served the exchange of trees ("pcoord" 2 to 4): a later coordinated search
    // finds it empty (a fuser stopped by a full buffer, or a task that sent consensus trees,
    // left trees in it). Under "pcoord 1" it is not used, and kept.
    if (started && (is_coord_xmult & 6)) trees_in_vault = 0;
    // A vault carved from the buffer for this search gives its slots back.
    sister_vault_done();
    started = false;
    my_coord_fuser = -1;
    num_pbuilders = 0;
    my_coordinator = -1;
    xmul_giveup = kept_giveup;
    std::memcpy(user_defined_cmdname, kept_cmdname, sizeof kept_cmdname);
    have_user_defined_cmdname = kept_have_cmdname;
    sister_sends_finish();
    job_scores_shared = 0;
    coordinated = false;
}

// ---- Builders and fusers ------------------------------------------------------------------------

// Another group size when the remainder would outnumber the groups: the nearest size up or
// down at which there are more groups than tasks left over (2 when none is found).
static int better_group_size(int n, int g) {
    int up = 0, down = 0;
    for (int u = g + 1; u < n; ++u)
        if (n / u > n % u) {
            up = u;
            break;
        }
    for (int d = g - 1; d > 3 && d >= 3 * g / 5; --d)
        if (n / d > n % d) {
            down = d;
            break;
        }
    if (!up && !down) return 2;
    if (!down) return up;
    if (!up) return down;
    return up - g <= g - down ? up : down;
}

void assign_fuser_groups(int* groups, int n, int g) {
    if (n <= 0 || g <= 0) return;
    int q = n / g, r = n % g;
    if (r > 0 && r > q) {
        const int c = better_group_size(n, g);
        if (n % c <= r) {
            g = c;
            q = n / g;
            r = n % g;
        }
    }
    // Tasks below `large` go in groups of g + 1, the others in groups of g.
    int large = 0;
    if (!(r > q || r <= 2 * g / 3)) {
        large = n - n % (g + 1);
        // One group of g is left at the end, for the last tasks to join the earlier groups.
        if (large == n) large -= g + 1;
    }
    std::vector<int> fusers;
    int count = 0, size = 0;
    for (int t = 0; t < n; ++t) {
        if (!fusers.empty() && count < size) {
            groups[t] = fusers.back();
            ++count;
            continue;
        }
        const int left = n - t;
        if (!fusers.empty() && (left <= 2 || left <= 2 * g / 3)) {
            int k = static_cast<int>(fusers.size()) - 2;
            for (; t < n; ++t) {
                if (k < 0) k = static_cast<int>(fusers.size()) - 1;
                groups[t] = fusers[static_cast<size_t>(k--)];
            }
            return;
        }
        fusers.push_back(t);
        groups[t] = t;
        count = 1;
        size = t < large ? g + 1 : g;
    }
}

}  // namespace zem
