// The analysis of one sector (random addition and TBR starts with fusing for small sectors, a
// drift for larger ones, starts with drifts and fusing for the largest) and the per-tree routine
// of random sectors: sizes growing from the smallest to the largest, each sector selected,
// analysed and put back, the whole tree's score kept from the counts, TBR over the whole tree
// every few replacements. Scratch comes from the arena and is given back before returning.
#include "search/sector_search.h"

#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/fuse.h"
#include "search/ratchet.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sector_maps.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include "search/xmult_settings.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zem {

double minianal_score_gain = 0.0;
double grand_overall_bestscore = -1.0;
int sscursize = 0, ssmaxsels = 0;
uint64_t sectors_analysed = 0, sectors_accepted = 0;
double (*sector_routine_fn)(int32_t*) = nullptr;

namespace {

void sector_copy_tree(const int32_t* src, int32_t* dst) {
    std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(hinod));
}

// The generator's next value as the seed of a drift (0 would mean the clock).
int sector_drift_seed() {
    const int r = std::rand();
    return r ? r : 1;
}

// A store of count rows of 2 x ntax cells from the arena, or null (with the warning, and
// fusing switched off) when it does not fit.
anc_vector_rec* sector_fuse_store(int count) {
    const uint64_t cells = 2 * static_cast<uint64_t>(ntax);
    const uint64_t bytes = (count * cells + static_cast<uint64_t>(count) * 2) * 4;
    if (ram_free_bytes() < bytes) {
        print_newline();
        warn_user("Not enough memory to fuse trees for sectors\nNo fusing will be done");
        print_newline();
        num_fuses_all_starts = 0;
        return nullptr;
    }
    return ram_rows_of<int32_t>(count, static_cast<int32_t>(cells));
}

// Fuses the count trees of store for rounds; the trees fusing adds that beat best (or equal
// it with "equals") become the sector tree.
void sector_fuse_starts(anc_vector_rec* store, int count, int rounds, double& best,
                        int& replaced) {
    const int before = count;
    skip_seed_nit = 1;
    change_trees_in_mem = trees_in_mem;
    fuse_trees(count, store, rounds, 0.0);
    change_trees_in_mem = -1;
    skip_seed_nit = 0;
    for (int t = before; t < count; ++t) {
        const double s = tree_score(store[t], 1);
        if (s < best || (s == best && sstakequals)) {
            sector_copy_tree(store[t], sectree);
            replaced = 1;
            best = s;
        }
    }
}

// A start of the sector's analysis: a Wagner tree by random addition into anx. False when the
// build could not keep the group constraints with its last taxon (the sector's own tree keeps
// them, so the sector is only short of this start).
bool sector_start_built() {
    struct allowed_here {
        int kept = wagner_dead_end_allowed;
        allowed_here() { wagner_dead_end_allowed = 1; }
        ~allowed_here() { wagner_dead_end_allowed = kept; }
    } allowed;
    wagner_tree(anx, static_cast<uint32_t>(std::rand()));
    return !wagner_dead_end;
}

// Small sectors: starts by random addition and TBR (as many again when they differ from the
// sector's score), then fusing of the starts.
void analyse_small_sector(double s0, double& best, int& replaced, unsigned char kept_report) {
    anc_vector_rec* store = nullptr;
    if (num_fuses_all_starts > 0) {
        const int k = num_fuses_all_starts + 1 + 2 * ssnumstarts;
        if (k < maxtrees - trees_in_mem) {
            store = ram_low_array<int32_t*>(static_cast<uint64_t>(k));
            for (int i = 0; i < k; ++i) store[i] = mem_tree[trees_in_mem + i];
        } else {
            store = sector_fuse_store(k);
        }
        if (store) sector_copy_tree(sectree, store[0]);
    }
    int made = 0;
    bool differed = false;
    for (int i = 1; i <= 2 * ssnumstarts; ++i) {
        if (!sector_start_built()) {
            // A build that the group constraints led into a dead end gives no start: the
            // sector tree stands in its place among the trees to fuse.
            if (userstop) break;
            made = i;
            if (store) sector_copy_tree(sectree, store[i]);
            continue;
        }
        if (userstop) break;
        const double s = tbr_swap(anx, 0, 0);
        if (actlandnc) {
            // Landmark sectors are slow: a progress row after every start.
            report_status = kept_report;
            search_report(-1.0, 0);
            report_status = 0;
        }
        made = i;
        if (store) sector_copy_tree(anx, store[i]);
        if (s != s0) differed = true;
        if (s < best || (s == best && sstakequals)) {
            sector_copy_tree(anx, sectree);
            replaced = 1;
            best = s;
        }
        if (userstop) break;
        if (i == ssnumstarts && !differed) break;
    }
    if (store && num_fuses_all_starts > 0 && !userstop)
        sector_fuse_starts(store, made + 1, num_fuses_all_starts, best, replaced);
}

// Takes the first free slot of the tree buffer for the drift about to run: false (with the
// buffer-full report) when there is none.
bool sector_drift_slot(const int32_t* tree) {
    if (trees_in_mem >= realmaxtrees || trees_in_mem >= maxtrees) {
        report_tree_buffer_full();
        return false;
    }
    sector_copy_tree(tree, mem_tree[trees_in_mem]);
    change_trees_in_mem = trees_in_mem;
    ++trees_in_mem;
    return true;
}

// Drifted sectors: one drift from the sector tree. False when the buffer was full.
bool analyse_drifted_sector(double s0, double& best, int& replaced) {
    const double kept_suboptimal = suboptimal;
    const int kept_iters = dftiters, kept_treenum = current_treenum, kept_in_mem = trees_in_mem;
    const int kept_hard = dfthard;
    suboptimal = 0;
    sector_copy_tree(sectree, anx);
    if (!sector_drift_slot(sectree)) {
        suboptimal = kept_suboptimal;
        return false;
    }
    dfthard = 0;
    dftiters = ssdriftcycles;
    ranseed = sector_drift_seed();
    const double s = drift_core(anx, ranseed, -1, nullptr, 0);
    curalg = ALG_SECT;
    dftiters = kept_iters;
    suboptimal = kept_suboptimal;
    dfthard = kept_hard;
    if (s < s0 || (s == s0 && sstakequals)) {
        sector_copy_tree(anx, sectree);
        replaced = 1;
        best = s;
    } else {
        best = s0;
    }
    change_trees_in_mem = -1;
    trees_in_mem = kept_in_mem;
    current_treenum = kept_treenum;
    return true;
}

// Large sectors: starts of random addition, TBR and a drift, then fusing of them. False when
// the buffer was full before a drift.
bool analyse_large_sector(double& best, int& replaced) {
    const int rounds = num_fuses_all_starts ? num_fuses_all_starts : 3;
    anc_vector_rec* store = sector_fuse_store(rounds + sscombstarts + 2);
    if (store) sector_copy_tree(sectree, store[0]);
    const int kept_hard = dfthard;
    suboptimal = 0;
    for (int i = 1; i <= sscombstarts; ++i) {
        if (!sector_start_built()) {
            if (userstop) break;
            if (store) sector_copy_tree(sectree, store[i]);
            continue;
        }
        if (userstop) break;
        tbr_swap(anx, 0, 0);
        const int kept_treenum = current_treenum, kept_iters = dftiters;
        const int kept_in_mem = trees_in_mem;
        if (!sector_drift_slot(anx)) return false;
        dfthard = 0;
        dftiters = ssdriftcycles;
        const int r1 = std::rand();
        ranseed = sector_drift_seed();
        const double s = drift_core(anx, ranseed, -1, nullptr, 0);
        ranseed = r1;
        dftiters = kept_iters;
        trees_in_mem = kept_in_mem;
        dfthard = kept_hard;
        current_treenum = kept_treenum;
        curalg = ALG_SECT;
        change_trees_in_mem = -1;
        if (store) sector_copy_tree(anx, store[i]);
        if (s > best) continue;
        if (s < best || sstakequals) {
            sector_copy_tree(anx, sectree);
            replaced = 1;
            best = s;
        }
        if (userstop) break;
    }
    if (!userstop && store) sector_fuse_starts(store, sscombstarts + 1, rounds, best, replaced);
    return true;
}

// While a sector is searched on the whole tree, realntax is one above ntax, so that the
// searches inside it treat the data as a sector's, not the user's; put back on every exit.
class sector_whole_tree_taxa {
public:
    sector_whole_tree_taxa() : kept_(realntax), on_(sector_on_whole_tree != 0) {
        if (on_) realntax = ntax + 1;
    }
    ~sector_whole_tree_taxa() {
        if (on_) realntax = kept_;
    }
    sector_whole_tree_taxa(const sector_whole_tree_taxa&) = delete;
    sector_whole_tree_taxa& operator=(const sector_whole_tree_taxa&) = delete;

private:
    int kept_;
    bool on_;
};

}  // namespace

// Whether the last sector analysed at this level went to the user's commands: set once its
// analysis is over, since the user's commands may analyse sectors of their own one level deeper
// (each kind of sectorial search comes through here).
static int last_sector_by_user = 0;

int analyse_sector(int user) {
    if (user) {
        const int replaced = analyse_sector_by_user_commands();
        last_sector_by_user = 1;
        return replaced;
    }
    const int kept_seed = ranseed, kept_hard = dfthard;
    const unsigned char kept_report = report_status;
    const double kept_suboptimal = suboptimal;
    report_status = 0;
    const double s0 = tree_score(sectree, 1);
    double best = s0;
    curalg = ALG_SECT;
    int replaced = 0;
    char* mark = ram_low_mark();
    // A sector searched on the whole tree is sized by its own terminals.
    const int n = sector_on_whole_tree ? ntax_for_sl_n_lands : ntax;
    sector_whole_tree_taxa taxa;
    bool finished = true;
    if (n < ssgotodrift)
        analyse_small_sector(s0, best, replaced, kept_report);
    else if (ssgotocomb == 0 || n < ssgotocomb)
        finished = analyse_drifted_sector(s0, best, replaced);
    else
        finished = analyse_large_sector(best, replaced);
    ram_release_low(mark);
    xreports = xreport_status_trees | xreport_status_reps | xreport_status_time | kept_report;
    minianal_score_gain = s0 - best;
    ranseed = kept_seed;
    dfthard = kept_hard;
    suboptimal = kept_suboptimal;
    report_status = kept_report;
    change_trees_in_mem = -1;
    // A full buffer before a drift ends the analysis; an earlier start that replaced the
    // sector tree still counts, with its gain, so the score kept matches the tree put back.
    if (!finished && !replaced) minianal_score_gain = 0;
    last_sector_by_user = 0;
    return replaced;
}

bool sector_scores_differ(double a, double b) {
    return std::fabs(a - b) > 1e-6 * std::max(1.0, std::fabs(b));
}

namespace {

// The full score of the working tree, on a copy so that nothing the counts keep is disturbed
// beyond the node sets a full scoring rewrites alike.
double sector_full_rescore() {
    char* mark = ram_low_mark();
    int32_t* copy = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    sector_copy_tree(anx, copy);
    const double s = tree_score(copy, 1);
    ram_release_low(mark);
    return s;
}

void sector_check_failed(const char* what, double kept, double full) {
    error_printf("Internal error (sectors): %s: %.6f kept, %.6f by a full rescore", what, kept,
                 full);
}

// The whole tree's working form and node sets after a sector that was not analysed or not
// accepted: the top node's sets recomputed, the counters back.
void sector_repair_rejected() {
    anc_to_lrs(anx);
    make_nodlist(nodlist);
    sector_node_step_counts(below_was, 0);
    sector_node_unpacked(below_was, 0);
    restore_sector_counters();
}

}  // namespace

int32_t* sector_counter_snapshot() {
    // After the user's commands the whole data were packed again: nothing to compare.
    if (!sector_debug_checks || !dovodu || use_user_ss_insts) return nullptr;
    return ram_low_array<int32_t>(static_cast<uint64_t>(totnc + num_cont) + 1);
}

void sector_read_counters(int32_t* to) {
    if (!to) return;
    for (int s = 0; s < totnc; ++s) to[s] = indcc[s].steps;
    for (int j = 0; j < num_cont; ++j) to[totnc + j] = contcodes[j].steps;
}

void sector_not_selected() {
    ram_release_low(ramwasat);
    sector_constraints_again();
    if (sector_in_place) {
        anc_to_lrs(anx);
        make_nodlist(nodlist);
        tree_score(anx, 1);
    } else if (below_was >= 0) {
        sector_repair_rejected();
    }
}

void sector_check_whole_tree_search() {
    // A sector searched on the whole tree leaves everything outside it as it was.
    if (sector_debug_checks && sector_on_whole_tree &&
        (!sector_hard_constraint_kept(sectree) || !sector_hard_constraint_kept(anx)))
        error_exit("Internal error (sectors): a sector searched on the whole tree "
                   "changed a group outside it");
}

double sector_accepted_score(double cur, int n, bool counts, bool undo, bool* kept) {
    double now;
    if (counts) {
        reinsert_sector_counts(n);
        // A Sankoff character left out of the reduced data by the heuristic test may cost
        // otherwise on the new tree, which the sector's gain cannot see: such a tree is
        // scored afresh (under implied weights the counters were recounted whole).
        if (dovodu)
            now = implied_fit();
        else
            now = wiped_some_sankoff ? tree_score(anx, 1) : cur - minianal_score_gain;
    } else {
        now = tree_score(anx, 1);
        // The sector's gain is the whole tree's when its outside was counted right; for a
        // sector analysed by the user's commands, the gain its level found on its own data.
        const double gain = last_sector_by_user ? recursion_inner_gain : minianal_score_gain;
        if (sector_debug_checks && !wiped_some_sankoff &&
            (!last_sector_by_user || recursion_gain_comparable) &&
            sector_scores_differ(cur - gain, now))
            sector_check_failed(last_sector_by_user ? "gain of a sector analysed one level deeper"
                                                    : "gain of a sector built in place",
                                cur - gain, now);
    }
    *kept = true;
    // Sankoff states left out of the reduced data can make the sector tree worse on the whole
    // data: the tree goes back as it was.
    if (undo && wiped_some_sankoff && now > cur) {
        sector_copy_tree(wholetree, anx);
        anc_to_lrs(anx);
        make_nodlist(nodlist);
        tree_score(anx, 1);
        now = cur;
        *kept = false;
    }
    if (sector_debug_checks) {
        const double full = sector_full_rescore();
        if (sector_scores_differ(now, full))
            sector_check_failed("score after a replacement", now, full);
    }
    return now;
}

char* sector_memory_base() {
    recursion_scratch_base = nullptr;
    return ram_low_mark();
}

void release_sector_memory(char* base) {
    // Data packed again after a recursion level may have been locked above the base.
    ram_release_low(recursion_scratch_base ? recursion_scratch_base : base);
}

sector_outcome analyse_and_reinsert_sector(int user) {
    sector_outcome o;
    o.n = ntax;
    o.terminals = sector_on_whole_tree ? ntax_for_sl_n_lands : ntax;
    // Sectors built in the private buffer keep the whole tree's sets and counters. (After the
    // user's commands the whole data were packed again: scored afresh.)
    o.counts = !sector_in_place && !user;
    o.replaced = analyse_sector(user);
    sector_check_whole_tree_search();
    reinsert_sector(user);
    ++sectors_analysed;
    if (o.replaced) ++sectors_accepted;
    return o;
}

double sector_rejected_score(double cur, bool counts, const int32_t* counters_before) {
    if (!counts) {
        const double full = tree_score(anx, 1);
        if (sector_debug_checks && sector_scores_differ(cur, full))
            sector_check_failed("score after a rejected sector", cur, full);
        return full;
    }
    sector_repair_rejected();
    if (counters_before)
        for (int s = 0; s < totnc + num_cont; ++s) {
            const int32_t now = s < totnc ? indcc[s].steps : contcodes[s - totnc].steps;
            if (now != counters_before[s])
                sector_check_failed("counter after a rejected sector", now, counters_before[s]);
        }
    if (sector_debug_checks) {
        const double full = sector_full_rescore();
        if (sector_scores_differ(cur, full))
            sector_check_failed("score after a rejected sector", cur, full);
    }
    return cur;
}

double sector_search_rss(int32_t* tree) {
    double cur = tree_score(tree, 1);
    if (ntax < 8) return cur;
    const int h = ntax / 2;
    ssminsize = std::min(ssminsize, h);
    sscursize = ssminsize;
    ssmaxsize = std::max(ssmaxsize, ssminsize);
    ssmaxsize = std::min(ssmaxsize, h);

    char* const base = sector_memory_base();
    nodwaselected = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(hinod) + 1);
    ramwasat = ram_low_mark();
    if (tree != anx) schgettree(tree);
    const int user = use_user_ss_insts;
    if (user && ss_recurse_level == 0) grand_overall_bestscore = cur;
    const int whole_hinod = hinod;
    int32_t* counters_before = sector_counter_snapshot();
    if (counters_before) ramwasat = ram_low_mark();

    int subs = 0, failures = 0, list_index = 0;
    bool stopped = false;
    auto reached = [&] { return ssstopscore > 0 && cur <= ssstopscore; };
    while (sscursize <= ssmaxsize) {
        if (userstop || stopped) break;
        if (!maxnumusersels) {
            ssmaxsels = (ntax * 100) / (ssmaxsubfactor * sscursize);
        } else {
            ssmaxsels = numusersels[std::min(list_index, maxnumusersels - 1)];
            ++list_index;
        }
        for (int i = ntax; i < whole_hinod; ++i) nodwaselected[i] = 0;
        for (int j = 1; j <= ssmaxsels && !userstop && !stopped; ++j) {
            sector_user_flag = user;
            sector_read_counters(counters_before);
            below_was = -1;
            if (!select_random_sector(sscursize)) {
                sector_not_selected();
                continue;
            }
            const sector_outcome o = analyse_and_reinsert_sector(user);
            const int n = o.n;
            const bool counts = o.counts;
            if (o.replaced) {
                bool kept;
                double now = sector_accepted_score(cur, n, counts, true, &kept);
                if (kept) ++subs;
                overall_bestscore = std::min(overall_bestscore, now);
                const bool small = sscursize <= ssgotodrift;
                const bool large = sscursize > ssgotodrift || (ssgotocomb > 0 && sscursize > ssgotocomb);
                // Only a replacement kept counts towards the TBR over the whole tree; an
                // interval of 0 ("noglobal") never runs it.
                const bool due_small = small && ssglobaltbr > 0 && subs == ssglobaltbr;
                const bool due_large = large && ss_large_globaltbr > 0 && subs == ss_large_globaltbr;
                if (kept && (due_small || due_large)) {
                    curalg = ALG_TBR;
                    for (int i = ntax; i < whole_hinod; ++i) nodwaselected[i] = 0;
                    subs = 0;
                    now = tbr_swap(anx, 0, 0);
                    curalg = ALG_SECT;
                    overall_bestscore = std::min(overall_bestscore, now);
                }
                cur = now;
                failures = 0;
            } else {
                cur = sector_rejected_score(cur, counts, counters_before);
                if (++failures == ssmaxfailure) {
                    search_report(cur, 0);
                    break;
                }
            }
            if (reached()) stopped = true;
            search_report(cur, 0);
        }
        const int s = sscursize;
        int next = s + (s * ssgrowfactor) / 100;
        if (next > ssmaxsize && (next * 75) / 100 <= ssmaxsize) next = ssmaxsize;
        sscursize = next;
        if (next > ntax / 2 || next == s) break;
    }
    if (subs > 0 && !userstop && !stopped && (ssglobaltbr > 0 || ss_large_globaltbr > 0)) {
        curalg = ALG_TBR;
        cur = tbr_swap(anx, 0, 0);
        curalg = ALG_SECT;
    }
    if (tree != anx) sector_copy_tree(anx, tree);
    release_sector_memory(base);
    nodwaselected = nullptr;
    ramwasat = nullptr;
    use_user_ss_insts = user;
    return cur;
}

}  // namespace zem
