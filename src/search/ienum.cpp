// "ienum": implicit enumeration. An upper bound from a Wagner tree swapped by SPR; the taxa in
// an order that puts distant taxa first; the minimum steps the taxa not yet added must still
// cause; then every partial tree whose bound stays within the upper bound is extended on every
// branch, with the bounded insertion evaluators of the Wagner builds, and the complete trees
// go to the saved-moves hook. The working tree is changed only by paste_node and clip_node; no
// allocation once the recursion runs.
#include "search/ienum.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/fullopt.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

int ie_joint_test = 1;
int useadmins = 1;
int ie_take_sample = 0;
double ie_best_score = 1e10;
double ie_bound_score = 0;
int32_t ie_depth = 0;
int32_t ie_done_count = 0;
int64_t ie_trees_seen = 0;
double* ie_minima = nullptr;
int steps_in_uninfstates = 0;

namespace {

constexpr double IE_NO_BOUND = 2147483647.0;

// Per depth: the records of the insertions within the bound and the list of candidate nodes
// (the last depth uses gooddest and waglist); with a tree constraint, the copies of its state.
saved_move_rec** ie_records = nullptr;
int32_t** ielist = nullptr;
struct ie_constraint_save {
    int32_t *wagsz, *constsz, *constlast, *nodeisfix;
};
ie_constraint_save* ie_cons_saves = nullptr;
uint32_t* fullsets = nullptr;
char iestring[64];
int ie_qcolon = 0;

bool ie_hard() { return use_treeconstraints && use_constraints && hardconst; }

// The fraction the evaluators keep below the bound with continuous characters (fits under
// implied weighting are fractional anyway). Only the packed continuous characters have an
// evaluator that takes it off again: a constant one is no more than steps kept apart.
double ie_cont_slack() { return num_cont && !dovodu ? 0.999 : 0.0; }

// With the tree buffer full only strictly better trees are sought. Scores in whole steps are
// better by a step at least; continuous characters count thousandths of a step, so there the
// bound lies half a thousandth below the best (clear of the rounding of summed scores): a
// full buffer must not pass over a tree better by less than a step.
double ie_better_only() { return num_cont ? -0.0005 : -1.0; }

// Under implied weighting the bound keeps a margin for rounding in the summed fits while the
// tree buffer has room.
constexpr double IE_IW_MARGIN = 0.002;

// Fits summed over the characters in another order (trees of equal fit with their extra steps
// in other characters) can differ in their last bits; under implied weighting the search
// keeps the trees within this share of the best fit as equal to it, by widening the margin of
// suboptimal trees for the while (the settings keep the user's margin).
constexpr double IE_IW_TIE = 1e-10;

class ienum_tie_margin {
public:
    explicit ienum_tie_margin(double best) : user_(suboptimal) {
        if (dovodu) suboptimal += IE_IW_TIE * std::max(1.0, std::fabs(best));
    }
    ~ienum_tie_margin() { restore(); }
    void restore() { suboptimal = user_; }
    ienum_tie_margin(const ienum_tie_margin&) = delete;
    ienum_tie_margin& operator=(const ienum_tie_margin&) = delete;

private:
    double user_;
};

// The weight a character's minimum steps count with in the packed score: the packing scales
// the weights of Sankoff characters of uniform cost by that cost, which their minima already
// hold, and keeps the weight as it was in saved_weight.
int64_t ie_weight(const char_code_rec& cc) { return cc.saved_weight; }

// The settings the command changes for a while, put back on every way out.
class ienum_frame {
public:
    ienum_frame() = default;
    ~ienum_frame() {
        no_duplicate_check = 0;
        saved_moves_hook = store_saved_moves;
        quick_collapse = qcollapse_;
        ie_minima = nullptr;
    }
    ienum_frame(const ienum_frame&) = delete;
    ienum_frame& operator=(const ienum_frame&) = delete;

private:
    int qcollapse_ = quick_collapse;
};

// Progress reporting off while the upper bound is built.
class ienum_quiet {
public:
    ienum_quiet() {
        breakable = 0;
        report_status = 0;
        xreport_status_time = xreport_status_reps = xreport_status_trees = 0;
        ccodetag = 0;
    }
    ~ienum_quiet() {
        breakable = breakable_;
        report_status = report_status_;
        xreport_status_time = time_;
        xreport_status_reps = reps_;
        xreport_status_trees = trees_;
    }
    ienum_quiet(const ienum_quiet&) = delete;
    ienum_quiet& operator=(const ienum_quiet&) = delete;

private:
    int breakable_ = breakable;
    unsigned char report_status_ = report_status;
    int time_ = xreport_status_time, reps_ = xreport_status_reps, trees_ = xreport_status_trees;
};

void ienum_summary_line() {
    print_formatted("Implicit enumeration, %i trees found, score %s", trees_in_mem,
                    score_text(ie_best_score));
    if (suboptimal != 0) print_strings("-", score_text(ie_best_score + suboptimal));
}

// A stop request met at a progress point: the recursion unwinds level by level, undoing its
// insertions, and the command ends keeping the trees found so far.
bool ie_stop_met = false;
uint32_t ie_poll_count = 0;

void ienum_stop_note() {
    clear_progress_line();
    note_constraints_enforced();
    print_formatted("NOTE: implicit enumeration completed only %i%% of total work...\n",
                    ie_done_count * 100 / 15);
    ienum_summary_line();
    if (trees_in_mem == maxtrees) print_strings(" (overflow)");
    print_newline();
}

// ---- Order of addition ---------------------------------------------------------------------

// Under implied weighting the order of addition counts plain steps: weighting off and uniform
// weights for the while, the evaluators installed for each.
class ienum_plain_steps {
public:
    ienum_plain_steps() {
        if (!on_) return;
        dovodu = 0;
        uniform_weights = 1;
        select_optimizer();
    }
    ~ienum_plain_steps() {
        if (!on_) return;
        dovodu = dovodu_;
        uniform_weights = uniform_;
        select_optimizer();
    }
    ienum_plain_steps(const ienum_plain_steps&) = delete;
    ienum_plain_steps& operator=(const ienum_plain_steps&) = delete;

private:
    bool on_ = dovodu != 0;
    unsigned char dovodu_ = dovodu;
    int uniform_ = uniform_weights;
};

// Taxon 0 first; then, again and again, the taxon farthest (summed insertion costs) from the
// taxa placed so far; among equal sums the highest-numbered one.
void ienum_addition_order() {
    ienum_plain_steps plain;
    for (int t = 0; t < ntax; ++t) {
        std::memcpy(pem[t].set[3], pem[t].set[0], sizeof(uint32_t) * char_cells);
        if (num_cont)
            std::memcpy(contmat[t].set[2], contmat[t].set[0], sizeof(uint32_t) * num_cont);
    }
    double* sums = ram_high_array_zero<double>(static_cast<uint64_t>(ntax));
    char* placed = ram_high_array_zero<char>(static_cast<uint64_t>(ntax));
    ladd[0] = 0;
    placed[0] = 1;
    eval_bound = IE_NO_BOUND;
    for (int i = 1; i < ntax; ++i) {
        const int last = ladd[i - 1];
        int best = -1;
        for (int k = ntax - 1; k >= 0; --k) {
            if (placed[k]) continue;
            clip_set_words = pem[k].set[0];
            branch_set_words = pem[last].set[3];
            eval_cost = 0;
            ins_cost_fixed_fn();
            if (have_unpacked) unpacked_ins_cost_fixed_fn(k, last, 0);
            sums[k] += eval_cost;
            if (best < 0 || sums[k] > sums[best]) best = k;
        }
        ladd[i] = best;
        placed[best] = 1;
    }
}

// ---- The minimum-steps bound -----------------------------------------------------------------

void recompute_minmax_active() {
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) charcodes[c].stale = 1;
    ccodetag = 0;
    calc_minmax_steps();
    uninf_states_count();
}

// The least steps of the counted characters over the active taxa, less the steps the packing
// keeps apart for uninformative states.
double counted_minimum(const char* counted) {
    double sum = 0;
    for (int c = 0; c < nc; ++c) {
        if (!counted[c]) continue;
        const char_code_rec& cc = charcodes[c];
        const double w = static_cast<double>(ie_weight(cc));
        sum += cc.continuous ? w * cc.cont_min : w * cc.min_steps;
    }
    return sum - steps_in_uninfstates;
}

}  // namespace

void uninf_states_count() {
    steps_in_uninfstates = 0;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        const uint32_t u = static_cast<uint32_t>(uninf_states[c]);
        if (!cc.active || !u || cc.continuous || cc.type == 16) continue;
        if (inappnucs && isinnuc && isinnuc[c] >= 0) continue;  // complexes pack their own
        const uint32_t others = fullsets[c] & ~u;
        if (!others) continue;
        const int64_t w = ie_weight(cc);
        for (int t = 0; t < nt; ++t) {
            if (!taxact[t]) continue;
            const uint32_t cell = cell_at(t, c);
            if (cell == MISSING || (cell & INAPPSET) == INAPPSET || !(cell & u)) continue;
            if (!cc.additive || cc.sankoff) {
                if (!(cell & ~u)) steps_in_uninfstates += static_cast<int>(w);
                continue;
            }
            if (cell & others) continue;
            const int hi = 31 - std::countl_zero(fullsets[c]);
            const int lo = std::countr_zero(fullsets[c]);
            if (cell & (1u << hi)) {
                const int other_hi = 31 - std::countl_zero(others);
                steps_in_uninfstates += static_cast<int>(w * (hi - other_hi));
            } else {
                const int other_lo = std::countr_zero(others);
                steps_in_uninfstates += static_cast<int>(w * (other_lo - lo));
            }
        }
    }
}

void ienum_prepass() {
    ie_minima = ram_high_array_zero<double>(static_cast<uint64_t>(ntax) + 1);
    char* counted = ram_high_array_zero<char>(static_cast<uint64_t>(nc) + 1);
    fullsets = ram_high_array_zero<uint32_t>(static_cast<uint64_t>(nc) + 1);
    const int was_breakable = breakable;
    const unsigned char was_report = report_status;
    breakable = 0;
    report_status = 0;
    check_only_active_taxa = 1;
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) charcodes[c].stale = 1;
    ccodetag = 0;
    calc_minmax_steps();
    for (int c = 0; c < nc; ++c) fullsets[c] = charcodes[c].states_present;
    uninf_states_count();
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        // A member's own minimum is no bound on its complex, whose rules may force more or
        // fewer steps: complexes add nothing to the bound of the partial trees.
        if (!cc.active || (inappnucs && isinnuc && isinnuc[c] >= 0)) continue;
        counted[c] = cc.continuous ? cc.cont_max > cc.cont_min : cc.min_steps < cc.max_steps;
    }
    ie_minima[ntax - 1] = counted_minimum(counted);

    // Taxa leave in the reverse order of addition; entry k then holds the minimum for the taxa
    // at positions 0 to k.
    char* deactivated = ram_high_array_zero<char>(static_cast<uint64_t>(nt) + 1);
    for (int p = ntax - 1; p >= 3; --p) {
        const int taxon = backfrompack[ladd[p]];
        if (taxon != outgroup && taxact[taxon]) {
            taxact[taxon] = 0;
            deactivated[taxon] = 1;
        }
        recompute_minmax_active();
        ie_minima[p - 1] = counted_minimum(counted);
    }
    ie_minima[ntax] = 0;
    for (int k = 2; k < ntax; ++k) ie_minima[k] = ie_minima[ntax - 1] - ie_minima[k];

    for (int t = 0; t < nt; ++t)
        if (deactivated[t]) taxact[t] = 1;
    ccodetag = 0;
    check_only_active_taxa = 0;
    breakable = was_breakable;
    report_status = was_report;
}

// ---- The recursion ---------------------------------------------------------------------------

namespace {

// The joint test: a character whose states in t share nothing with either child's branch set
// costs a step on both branches.
bool ie_children_fit(int t, int c1, int c2) {
    ins_cost_fn(pem[t].set[0], pem[c1].set[3], pem[c2].set[3]);
    if (eval_done && have_unpacked) unpacked_ins_cost_fn(t, c1, c2);
    return eval_done != 0;
}

void save_constraint_state(int d) {
    const size_t n = sizeof(int32_t) * static_cast<size_t>(hinod);
    const size_t k = sizeof(int32_t) * static_cast<size_t>(hardconst[ntax]);
    std::memcpy(ie_cons_saves[d].wagsz, wagsz, n);
    std::memcpy(ie_cons_saves[d].nodeisfix, nodeisfix, n);
    std::memcpy(ie_cons_saves[d].constsz, constsz, k);
    std::memcpy(ie_cons_saves[d].constlast, constlast, k);
}

void restore_constraint_state(int d) {
    const size_t n = sizeof(int32_t) * static_cast<size_t>(hinod);
    const size_t k = sizeof(int32_t) * static_cast<size_t>(hardconst[ntax]);
    std::memcpy(wagsz, ie_cons_saves[d].wagsz, n);
    std::memcpy(nodeisfix, ie_cons_saves[d].nodeisfix, n);
    std::memcpy(constsz, ie_cons_saves[d].constsz, k);
    std::memcpy(constlast, ie_cons_saves[d].constlast, k);
}

// Negative constraints count only for the last insertion.
void ie_negative_tests(bool last) {
    if (!cpemneg || cncneg <= 0) return;
    const uint32_t v = last ? 0xffffffffu : 0u;
    for (int w = 0; w < cncneg; ++w) {
        cneginfomsk[w] = static_cast<int32_t>(v);
        cnegsets[w] = v;
    }
    if (last && numcneg % 16)
        cneginfomsk[cncneg - 1] = static_cast<int32_t>((1u << (2 * (numcneg % 16))) - 1u);
}

inline void put_children_back(int v, int left) {
    if (lef[v] == left) return;
    rig[v] = lef[v];
    lef[v] = left;
}

// The records of complete trees: better ones lower the upper bound.
struct ie_scan {
    saved_move_rec* recs;
    int count;
    bool last;
    bool improved;
    void add(int node) {
        const double score = ie_bound_score + eval_cost;
        if (last && !dovodu && score < ie_best_score) {
            ie_best_score = score;
            eval_bound = accept_tolerance + score - ie_bound_score + ie_cont_slack();
            // Records made so far stay only within the new limit.
            int kept = 0;
            for (int i = 0; i < count; ++i)
                if (recs[i].score <= score + accept_tolerance) recs[kept++] = recs[i];
            count = kept;
            improved = true;
        }
        recs[count].score = score;
        recs[count].destination = node;
        ++count;
    }
    void try_branch(int t, int node) {
        if (wagner_build::branch_fits(t, node)) add(node);
    }
};

// The trees of the records go to the hook (the collapse marks of the constraints are taken
// from each stored copy, so the constraint state needs no update here). Under implied
// weighting the records get their exact fits first, and the worse ones are dropped.
void ienum_complete(int t, ie_scan& scan) {
    if (!scan.count) return;
    saved_move_rec* end = scan.recs + scan.count;
    saved_move_rec* best_record = nullptr;
    if (dovodu) {
        // The margin of suboptimal trees is never 0 here: the best record is the cheapest.
        int best_destination = -1;
        const double best = best_destination_iw(end, &best_record, t, &best_destination,
                                                ie_best_score);
        if (best < ie_best_score) {
            ie_best_score = best;
            scan.improved = true;
        }
    }
    if (scan.improved) keep_suboptimal_trees(0, ie_best_score);
    int32_t* tree = engine_tree;
    quick_collapse = 0;
    // The stored trees hold the count of nodes in their root entry, as a finished build does.
    ++tree[ntax];
    saved_moves_hook(end, best_record, t, t, ntax);
    --tree[ntax];
    const bool full = trees_in_mem >= maxtrees;
    accept_tolerance = suboptimal;
    if (dovodu && !full) accept_tolerance += IE_IW_MARGIN;
    if (full && !dovodu && !ie_take_sample) accept_tolerance = ie_better_only();
    if (ie_qcolon) quick_collapse = 1;
}

// Under implied weighting the step counters follow each insertion of the recursion.
void ie_lower_counters(int t, int dest) {
    eval_bound = IE_NO_BOUND;
    clip_set_words = pem[t].set[0];
    branch_set_words = pem[dest].set[3];
    clip_steps_iw();
    if (have_unpacked) clip_steps_iw_wide(t, dest);
}

}  // namespace

void ienum_recurse() {
    const int d = ie_depth;
    const int t = ladd[d];
    const int root = ntax;
    const bool last = d + 1 == ntax;
    const double entry_bound = ie_bound_score;
    int32_t* tree = engine_tree;

    eval_bound = ie_best_score + accept_tolerance - ie_bound_score + ie_cont_slack();
    // The progress line polls the keys only at a terminal, and its depths can be far apart
    // in time with many taxa: a time limit is also looked at every 1024 partial trees.
    const bool progress_point = d == 5 || ntax - d == 9;
    if (progress_point || (++ie_poll_count & 1023) == 0) {
        if (progress_point) {
            std::snprintf(iestring, sizeof iestring, "Searching (score %s)",
                          score_text(ie_best_score));
            report_progress(ie_done_count, 15, iestring);
        }
        if (mytimeout && !userstop) search_timed_out();
        if (userstop) {
            ie_stop_met = true;
            return;
        }
    }
    if (d == 5) ++ie_done_count;

    tree[t] = tree[root];
    ie_negative_tests(last);
    const bool hard = ie_hard();
    int s0 = sis[0];
    if (hard) {
        s0 = wagner_constraint_place(t);
        if (s0 == root) s0 = sis[0];
    }
    ie_scan scan{last ? gooddest : ie_records[d], 0, last, false};
    int32_t* list = last ? waglist : ielist[d];
    clip_set_words = pem[t].set[0];
    list[0] = s0;
    ie_depth = d + 1;
    scan.try_branch(t, s0);
    int count = s0 > root && !(hard && nodeisfix[s0]) ? 1 : 0;
    for (int k = 0; k < count; ++k) {
        const int v = list[k];
        const int l = lef[v], r = rig[v];
        if (l > root && !(hard && nodeisfix[l])) list[count++] = l;
        if (r > root && !(hard && nodeisfix[r])) list[count++] = r;
        if (ie_joint_test && !ie_children_fit(t, l, r)) continue;
        scan.try_branch(t, l);
        scan.try_branch(t, r);
    }

    if (last) {
        ienum_complete(t, scan);
        ie_depth = d;
        ie_bound_score = entry_bound;
        return;
    }

    if (hard) save_constraint_state(d);
    for (int i = 0; i < scan.count; ++i) {
        const saved_move_rec& rec = scan.recs[i];
        if (ncsan16 || ncsan32) {
            if (rec.score > ie_best_score + suboptimal) continue;
        }
        const int dest = rec.destination;
        const int under = tree[dest];
        const int under_left = lef[under];
        paste_node(t, dest);
        ++tree[root];
        if (dovodu) join_steps_iw(t, dest);
        reopt_path(t);
        if (use_constraints) wagner_constraint_after_paste(t, dest);
        ie_bound_score = rec.score;
        if (ie_minima) ie_bound_score += ie_minima[d + 1] - ie_minima[d];
        if (ie_best_score + accept_tolerance >= ie_bound_score) ienum_recurse();
        clip_node(t);
        put_children_back(under, under_left);
        reopt_path(dest);
        if (dovodu) ie_lower_counters(t, dest);
        if (use_constraints) {
            constraint_steps_move(dest, t);
            if (hard) restore_constraint_state(d);
        }
        --tree[root];
        tree[t] = tree[root];
        if (ie_stop_met) break;
    }
    ie_depth = d;
    ie_bound_score = entry_bound;
}

// ---- Sampling ----------------------------------------------------------------------------------

int store_ienum_tree(saved_move_rec* end, saved_move_rec* best, int clip, int, int) {
    saved_move_rec* first = gooddest;
    double limit = 1e300;
    if (best) {
        std::swap(*best, *first);
        limit = first->score + suboptimal;
    }
    int32_t* tree = engine_tree;
    for (saved_move_rec* rec = first; rec < end; ++rec) {
        const int dest = rec->destination;
        if (dest < 0 || rec->score > limit) continue;
        int slot;
        if (trees_in_mem == 0) {
            ie_trees_seen = 1;
            if (maxtrees == 0) {
                (void)std::rand();
                continue;
            }
            slot = 0;
        } else {
            ++ie_trees_seen;
            if (trees_in_mem < maxtrees) {
                slot = trees_in_mem;
            } else {
                // In floating point: as a ratio of integers the share is 0 once a tree was
                // passed over.
                const double r = std::rand() % 200000000;
                const double share = static_cast<double>(trees_in_mem) /
                                     static_cast<double>(ie_trees_seen) * 200000000.0;
                if (!(r < share)) continue;
                slot = std::rand() % trees_in_mem;
            }
        }
        const int under = tree[dest];
        const int under_left = lef[under];
        paste_node(clip, dest);
        const int check = collapse_working_copy(mem_tree[slot]);
        treechk[slot].score = rec->score;
        treechk[slot].check = static_cast<uint32_t>(check);
        unlink_check_record(slot);
        link_check_record(slot);
        if (slot == trees_in_mem) ++trees_in_mem;
        clip_node(clip);
        put_children_back(under, under_left);
        ++acceprearrangs;
    }
    if (best) std::swap(*best, *first);
    return 0;
}

// ---- The command -------------------------------------------------------------------------------

namespace {

void read_ienum_options() {
    ie_joint_test = 1;
    useadmins = 1;
    ie_take_sample = 0;
    for (;;) {
        const int c = peek_nonblank();
        if (c == ';' || c == EOF) break;
        read_nonblank();
        if (c == '!')
            ie_joint_test = 0;
        else if (c == '-')
            useadmins = 0;
        else if (c == '&')
            ie_take_sample = 1;
        else
            error_printf("Wrong argument: %c", c);
    }
    if (ie_take_sample) {
        if (suboptimal != 0)
            error_exit("A sample can be taken only for optimal trees (set suboptimal to 0)");
        if (get_collapse_rule() != 0)
            error_exit(
                "A sample can be taken only for uncollapsed trees (set collapse to \"none\")");
    }
    if (ncsan16 || ncsan32 || dovodu || landnc) useadmins = 0;
    if (inappnucs) useadmins = ie_joint_test = 0;
}

void alloc_ienum_lists() {
    const int n = ntax;
    ie_records = ram_high_array_zero<saved_move_rec*>(static_cast<uint64_t>(n) + 1);
    ielist = ram_high_array_zero<int32_t*>(static_cast<uint64_t>(n) + 1);
    for (int d = 3; d <= n - 2; ++d) {
        ie_records[d] = ram_high_array<saved_move_rec>(2 * static_cast<uint64_t>(d) - 1);
        ielist[d] = ram_high_array<int32_t>(2 * static_cast<uint64_t>(d) - 1);
    }
    ensure_saved_moves(hinod);
    ie_cons_saves = nullptr;
    if (!ie_hard()) return;
    ie_cons_saves = ram_high_array_zero<ie_constraint_save>(static_cast<uint64_t>(n) + 1);
    const uint64_t k = static_cast<uint64_t>(hardconst[ntax]) + 1;
    for (int d = 3; d < n; ++d) {
        ie_cons_saves[d].wagsz = ram_high_array<int32_t>(static_cast<uint64_t>(hinod));
        ie_cons_saves[d].nodeisfix = ram_high_array<int32_t>(static_cast<uint64_t>(hinod));
        ie_cons_saves[d].constsz = ram_high_array<int32_t>(k);
        ie_cons_saves[d].constlast = ram_high_array<int32_t>(k);
    }
}

// The upper bound: a Wagner tree swapped by SPR, built quietly.
double ienum_upper_bound() {
    ienum_quiet quiet;
    wagner_tree(anx, 1);
    const double score = spr_swap(anx, 0, 0);
    trees_in_mem = 0;
    clear_check_buckets();
    return score;
}

void run_ienum() {
    ienum_frame frame;
    alloc_ienum_lists();
    ie_stop_met = false;
    ie_best_score = ienum_upper_bound();
    ienum_tie_margin tie(ie_best_score);
    accept_tolerance = suboptimal;
    if (dovodu) accept_tolerance += IE_IW_MARGIN;
    saved_moves_hook = store_saved_moves;
    ienum_addition_order();
    // The pre-pass deactivates taxa in the reverse order of addition.
    if (useadmins) ienum_prepass();
    engine_tree = anx;
    engine_in_search = 0;
    ie_depth = 3;
    ie_bound_score = wagner_start3(ladd[0], ladd[1], ladd[2]);
    if (ie_minima) {
        ie_bound_score += ie_minima[3];
        out_of_new_ienumcom = 1;
    }
    if (num_cont) ie_bound_score -= 1e-9;
    ie_done_count = 0;
    if (dovodu) {
        // The implied-weighting evaluators and their tables, as a Wagner build installs them.
        ins_cost_fixed_fn = kernels_in_use.ins_cost_iw_fixed;
        numpist = numpistbas;
        suboptimal_limit = ie_best_score + suboptimal;
    } else if (suboptimal != 0) {
        suboptimal_limit = ie_best_score + suboptimal;
    }
    ie_qcolon = quick_collapse;

    std::snprintf(iestring, sizeof iestring, "Searching (score %s)", score_text(ie_best_score));
    reset_progress_timer();
    report_progress(0, 15, iestring);
    if (collapse_level == 0) no_duplicate_check = 1;
    if (ie_take_sample) {
        seed_random();
        ie_trees_seen = 0;
        saved_moves_hook = store_ienum_tree;
    }
    // At least four taxa are active in every data set.
    ienum_recurse();

    if (ie_minima) refresh_charcodes_active_taxa();
    no_duplicate_check = 0;
    tie.restore();
    if (ie_stop_met) {
        ienum_stop_note();
        return;
    }
    clear_progress_line();
    doing_a_search = 0;
    auto_treegroup(0, trees_in_mem, "exact_solution");
    note_constraints_enforced();
    ienum_summary_line();
    if (trees_in_mem == maxtrees && ie_take_sample)
        print_formatted(" (sampled from %lli trees)", static_cast<long long>(ie_trees_seen));
    else if (trees_in_mem == maxtrees)
        print_strings(" (overflow)");
    print_strings(".");
    print_newline();
    note_collapse_identical();
    doing_a_search = 1;
}

}  // namespace

// ienum [!] [-] [&] ;
void cmd_ienum() {
    require_data("implicit enumeration");
    floating_constraints_refuse("using exact solutions");
    read_ienum_options();
    run_ienum();
}

}  // namespace zem
