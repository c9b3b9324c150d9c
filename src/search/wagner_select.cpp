// Wagner trees with addition sequences chosen from the data: the choice of the first four taxa
// by trying triples on a three-taxon tree, the sequence chosen for informativeness before the
// build, and the build that picks, at each step, one taxon among the next candidates.
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "engine/packed_constraints.h"
#include "search/constraint_state.h"
#include "search/schsup/progress_table.h"
#include "search/wagner.h"
#include "search/wagner_internal.h"
#include "search/working_tree.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zem {

using namespace wagner_build;

namespace {

// The measure of a placement by the criterion in force: larger is better, so one strict
// comparison serves the three criteria (1: the smallest best placement wins).
double addseq_measure(double best, double worst) {
    switch (use_minimum_addseq) {
    case 1:
        return -best;
    case 2:
        return worst;
    default:
        return worst - best;
    }
}

double addseq_record_start() { return use_minimum_addseq == 1 ? -NO_COST : -1.0; }

// The look-ahead as a count of entries, without overflow.
int lookahead_end(int from, int n) {
    const int64_t end = static_cast<int64_t>(from) + n;
    return static_cast<int>(std::min<int64_t>(end, ntax));
}

// The informative score of a taxon's sets t against the rows seen once and seen twice: the
// states that would then occur in at least two taxa.
int64_t informative_score(const uint32_t* t, const uint32_t* once, const uint32_t* twice) {
    int64_t score = 0;
    for (int w = 0; w < nc8; ++w) {
        const uint32_t x = (once[w] & t[w]) | twice[w];
        if (w < nc2)
            score += std::popcount(x & (x >> 1) & 0x55555555u);
        else
            score += std::popcount(x);
    }
    for (int i = 0; i < nc16; ++i) {
        const int w = nc8 + (i >> 1), sh = (i & 1) << 4;
        if (((t[w] >> sh) & 0xffffu) == 0xffffu) continue;
        const uint32_t x = (((once[w] & t[w]) | twice[w]) >> sh) & 0xffffu;
        if (std::popcount(x) > 1) ++score;
    }
    for (int i = 0; i < nc32; ++i) {
        const int w = type32shift + i;
        if (t[w] == 0xffffffffu) continue;
        if (std::popcount((once[w] & t[w]) | twice[w]) > 1) ++score;
    }
    return score;
}

// Adds a taxon's sets to the rows seen once and seen twice (missing wide fields left out).
void accumulate_seen(const uint32_t* t, uint32_t* once, uint32_t* twice) {
    for (int w = 0; w < nc8; ++w) {
        twice[w] |= once[w] & t[w];
        once[w] |= t[w];
    }
    for (int i = 0; i < nc16; ++i) {
        const int w = nc8 + (i >> 1), sh = (i & 1) << 4;
        if (((t[w] >> sh) & 0xffffu) == 0xffffu) continue;
        const uint32_t f = t[w] & (0xffffu << sh);
        twice[w] |= once[w] & f;
        once[w] |= f;
    }
    for (int i = 0; i < nc32; ++i) {
        const int w = type32shift + i;
        if (t[w] == 0xffffffffu) continue;
        twice[w] |= once[w] & t[w];
        once[w] |= t[w];
    }
}

// The mask of the all-ones fields of a packed word of the given field width.
uint32_t missing_fields(uint32_t x, int width) {
    const uint32_t field = (1u << width) - 1u;
    uint32_t mask = 0;
    for (int sh = 0; sh < 32; sh += width)
        if (((x >> sh) & field) == field) mask |= field << sh;
    return mask;
}

int packed_width(int w) { return w < nc2 ? 2 : w < nc4 ? 4 : 8; }

}  // namespace

void addseq_candidate_cost() {
    const int n = selected_addseqs;
    eval_bound = NO_COST;
    double record = addseq_record_start();
    int ka = 1, kb = 2, kc = 3;
    for (int i = 1; i < ntax - 2 && i <= n; ++i) {
        for (int j = i + 1; j < ntax - 1 && j - i <= n; ++j) {
            const int a = ladd[i], b = ladd[j];
            wagner_start3(0, a, b);
            const int branches[3] = {ntax + 1, a, b};
            for (int k = j + 1; k < ntax && k - j <= n; ++k) {
                const int c = ladd[k];
                clip_set_words = pem[c].set[0];
                double best = NO_COST, worst = -1.0;
                for (int node : branches) {
                    eval_bound = NO_COST;
                    branch_fits(c, node);
                    best = std::min(best, eval_cost);
                    worst = std::max(worst, eval_cost);
                }
                const double m = addseq_measure(best, worst);
                if (m > record) {
                    record = m;
                    ka = i;
                    kb = j;
                    kc = k;
                }
            }
        }
    }
    eval_bound = NO_COST;
    if (ntax < 4) return;
    // Taxon 0, the three chosen taxa, then the others in their previous order.
    const int a = ladd[ka], b = ladd[kb], c = ladd[kc];
    int out = 4;
    for (int p = 1; p < ntax; ++p) {
        const int v = ladd[p];
        if (v != a && v != b && v != c) waglist[out++] = v;
    }
    ladd[1] = a;
    ladd[2] = b;
    ladd[3] = c;
    std::copy(waglist + 4, waglist + ntax, ladd + 4);
}

void clear_missing_in_terminals() {
    for (int t = 0; t < ntax; ++t) {
        uint32_t* row = pem[t].set[0];
        for (int w = 0; w < nc8; ++w) row[w] &= ~missing_fields(row[w], packed_width(w));
    }
}

void select_addition_sequence() {
    if (ntax < 6) return;
    const int saved_lookahead = selected_addseqs;
    selected_addseqs = informative_addseqs;
    addseq_candidate_cost();
    selected_addseqs = saved_lookahead;

    // The observed packed words as they were, to be put back exactly.
    std::vector<uint32_t> kept(static_cast<size_t>(ntax) * static_cast<size_t>(nc8));
    for (int t = 0; t < ntax; ++t) std::copy_n(pem[t].set[0], nc8, kept.data() + t * nc8);
    clear_missing_in_terminals();

    uint32_t* twice = pem[ntax].set[0];
    uint32_t* once = pem[ntax + 1].set[0];
    std::fill_n(twice, char_cells, 0u);
    std::fill_n(once, char_cells, 0u);
    for (int p = 0; p < 4; ++p) accumulate_seen(pem[ladd[p]].set[0], once, twice);
    for (int p = 4; p < ntax; ++p) {
        int best_pos = p;
        int64_t best = -1;
        for (int q = p; q < ntax; ++q) {
            const int64_t s = informative_score(pem[ladd[q]].set[0], once, twice);
            if (s > best) {
                best = s;
                best_pos = q;
            }
        }
        std::swap(ladd[p], ladd[best_pos]);
        accumulate_seen(pem[ladd[p]].set[0], once, twice);
    }
    for (int t = 0; t < ntax; ++t) std::copy_n(kept.data() + t * nc8, nc8, pem[t].set[0]);
}

namespace {

// The negative-constraint sets while candidates are tried: each candidate adds itself to them
// and the copy taken before puts them back.
class negative_sets_copy {
public:
    explicit negative_sets_copy(bool on) : on_(on) {
        if (!on_) return;
        const size_t n = static_cast<size_t>(cncneg);
        sets_.resize(n);
        singles_.resize(n);
        info_.resize(n);
    }
    void take() {
        if (!on_) return;
        std::copy_n(cnegsets, cncneg, sets_.data());
        std::copy_n(cnegsinglesets, cncneg, singles_.data());
        std::copy_n(cneginfomsk, cncneg, info_.data());
    }
    void put_back() const {
        if (!on_) return;
        std::copy_n(sets_.data(), cncneg, cnegsets);
        std::copy_n(singles_.data(), cncneg, cnegsinglesets);
        std::copy_n(info_.data(), cncneg, cneginfomsk);
    }

private:
    bool on_;
    std::vector<uint32_t> sets_;
    std::vector<int32_t> singles_, info_;
};

struct candidate_result {
    double best, worst;
    int node;
};

// Tries candidate t on every branch of the tree: the first branch (bounded as the step's bound
// stands), then the children of the listed nodes in the visiting order. Criterion 1 lowers the
// bound as better placements are found; the others cost every branch in full.
candidate_result try_candidate(int t, bool hard, int crit, bool whole = false) {
    clip_set_words = pem[t].set[0];
    const int s0 = whole ? sis[0] : first_branch_of(t);
    const int count = list_candidate_nodes(t, s0, whole);
    // Under a tree constraint the list differs from taxon to taxon: its visiting order is drawn
    // for it.
    if (hard) random_order_masked(count, xrandseq, -1, nullptr);
    candidate_result c{NO_COST, -1.0, s0};
    if (branch_fits(t, s0))
        c.best = c.worst = eval_cost;
    else if (use_matconstraints && !insertion_keeps_constraints(t, s0))
        eval_bound = NO_COST;
    if (crit == 1 && c.best < NO_COST) eval_bound = bound_after(c.best);
    const bool left_first = std::rand() % 2 != 0;
    for (int q = 0; q < count; ++q) {
        const int v = waglist[xrandseq[q]];
        for (int child : {left_first ? lef[v] : rig[v], left_first ? rig[v] : lef[v]}) {
            if (!branch_fits(t, child)) continue;
            c.worst = std::max(c.worst, eval_cost);
            if (eval_cost < c.best) {
                c.best = eval_cost;
                c.node = child;
                if (crit == 1) eval_bound = bound_after(c.best);
            }
        }
    }
    return c;
}

}  // namespace

void wagner_selected_seqs(int32_t* tree, uint32_t seed) {
    if (cluster_wagner) error_exit("Cannot use selected addseqs together with clusters");
    const int32_t was_in_search = engine_in_search;
    engine_in_search = 0;
    engine_tree = tree;
    const int root = ntax;
    const bool hard = use_treeconstraints && use_constraints;
    negative_sets_copy negative(use_constraints && cpemneg && cncneg > 0);

    const int saved_seed = ranseed;
    ranseed = static_cast<int>(seed);
    random_order_masked(ntax, ladd, 0, nullptr);
    const int r = draw_first_taxon();
    if (use_constraints && cncneg && (cncpos || use_treeconstraints)) constrained_addition_order();
    addseq_candidate_cost();
    double score = wagner_start3(ladd[0], ladd[1], ladd[2]);
    xrandseq[0] = 0;
    int visit_count = 1;
    ranseed = saved_seed;
    if (dovodu) {
        ins_cost_fixed_fn = xdovodu_stat ? kernels_in_use.ins_cost_xiw_fixed
                                         : kernels_in_use.ins_cost_iw_fixed;
        numpist = numpistbas;
    }
    wagner_percentage = 0;

    const int n = selected_addseqs;
    const int crit = use_minimum_addseq;
    bool stopped = false;
    for (int i = 3; i < ntax; ++i) {
        if (report_build_progress(i)) {
            stopped = true;
            break;
        }
        double record = addseq_record_start();
        eval_bound = NO_COST;
        int win_pos = i, win_node = rig[root];
        double win_cost = NO_COST;

        const int end = lookahead_end(i, n);
        for (int k = i; k < end; ++k) {
            const int t = ladd[k];
            tree[t] = tree[root];
            negative.take();
            if (use_constraints) neg_constraint_add_taxon(t);
            candidate_result c = try_candidate(t, hard, crit);
            if (whole_tree_fallback({c.best, c.node})) {
                eval_bound = NO_COST;
                c = try_candidate(t, hard, crit, true);
            }
            negative.put_back();
            tree[t] = 0;
            const double m = c.best < NO_COST ? addseq_measure(c.best, c.worst) : record;
            if (m > record) {
                record = m;
                win_pos = k;
                win_node = c.node;
                win_cost = c.best;
                if (crit == 1 && c.best == 0.0) break;
            }
        }

        std::swap(ladd[i], ladd[win_pos]);
        const int t = ladd[i];
        tree[t] = tree[root];
        if (use_constraints) neg_constraint_add_taxon(t);
        if (!hard) grow_visiting_order(visit_count);
        score += place_taxon(tree, t, win_node, win_cost, false);
    }

    undo_first_taxon(tree, r, stopped);
    wagner_score = stopped ? 1e10 : score;
    wagner_percentage = 0;
    engine_in_search = was_in_search;
}

}  // namespace zem
