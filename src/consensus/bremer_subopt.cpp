// Bremer supports from the suboptimal trees in memory: every listed tree scored, the strict
// consensus of the shortest ones, each group's absolute support from the worse trees that lack
// it, and relative or combined supports from the per-character scores of pairs of trees (three
// algorithms that trade memory for re-optimizations). No output but progress and warnings.
#include "consensus/bremer.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/settings_cmds.h"
#include "landmarks/landmarks_state.h"
#include "links/links.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <cmath>
#include <cstring>

namespace zem {

int force_rfd_algorithm = -1;

namespace {

enum rfd_algorithm { rfd_fastest = 0, rfd_normal = 1, rfd_slow = 2 };
const char* const rfd_algorithm_names[] = {"fastest", "normal", "slow"};

// The weight of a character in the sums of relative supports: its own weight, 0 when it takes
// no part. A landmark character's score is its configuration's, added unweighted (its points
// carry their weights and factors already); when whole configurations are sampled, landmark
// characters take no part.
double rfd_weight(int c) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active) return 0;
    if (cc.type == 16) return sample_configs ? 0 : 1;
    return cc.weight;
}

// The bytes per tree of the landmark configurations' scores (none when they take no part).
uint64_t landmark_score_bytes() {
    if (!actlandnc || sample_configs) return 0;
    return 8 * (static_cast<uint64_t>(landnc) + 1);
}

// One tree's per-character scores as full optimization left them.
void save_char_scores(double* into) {
    for (int c = 0; c < nc; ++c) into[c] = charcodes[c].score;
}

double score_listed_tree(int t) {
    struct linksteps_scope {
        linksteps_scope() { must_allocate_linksteps = 1; }
        ~linksteps_scope() { must_allocate_linksteps = 0; }
    } linksteps;
    return full_tree_score(mem_tree[t]);
}

// The weighted excesses of a over b and of b over a.
void weighted_excesses(const double* a, const double* b, double& over, double& under) {
    over = under = 0;
    for (int c = 0; c < nc; ++c) {
        const double w = rfd_weight(c);
        if (w == 0) continue;
        const double d = a[c] - b[c];
        if (d > 0)
            over += w * d;
        else
            under -= w * d;
    }
}

// 100 (F - Cn) / F rounded to whole percent (tenths, plus 5, divided by 10); 0 counts as 1.
int rfd_percent(double f, double cn) {
    const double q = f > 0 ? (f - cn) / f : cn > 0 ? -1.0 : 0.0;
    int r = static_cast<int>(1000 * q);
    r = (r + 5) / 10;
    return r == 0 ? 1 : r;
}

// The value a pair gives tree t (-1 none): the tree with the larger sum of weighted excesses
// takes it, the lower-numbered one on a tie.
int pair_value_for(int t, int o, const double* st, const double* so) {
    double ft, fo;
    weighted_excesses(st, so, ft, fo);
    if (ft > fo || (ft == fo && t < o)) return rfd_percent(ft, fo);
    return -1;
}

struct rfd_state {
    int n = 0;
    const int8_t* listed = nullptr;
    const double* diff = nullptr;
    int optimal = 0;
    int* rfd = nullptr;
};

void rfd_fastest_values(rfd_state& s, double* const* scores) {
    int pairs = 0;
    for (int t = 0; t < s.n; ++t) {
        if (s.listed[t] != 1 || s.diff[t] == 0) continue;
        for (int o = 0; o < s.n; ++o) {
            if (s.listed[o] != 1 || s.diff[o] != 0) continue;
            if (pairs++ % 10 == 0) report_progress(t, s.n, "Calculating RFD's");
            const int v = pair_value_for(t, o, scores[t], scores[o]);
            if (v > s.rfd[t]) s.rfd[t] = v;
        }
    }
}

void rfd_normal_values(rfd_state& s) {
    double* kept = ram_low_array<double>(static_cast<uint64_t>(s.optimal) * nc);
    int k = 0;
    for (int o = 0; o < s.n; ++o) {
        if (s.listed[o] != 1 || s.diff[o] != 0) continue;
        score_listed_tree(o);
        save_char_scores(kept + static_cast<uint64_t>(k++) * nc);
    }
    double* mine = ram_low_array<double>(static_cast<uint64_t>(nc));
    for (int t = 0; t < s.n; ++t) {
        if (s.listed[t] != 1 || s.diff[t] == 0) continue;
        report_progress(t, s.n, "Calculating RFD's");
        score_listed_tree(t);
        save_char_scores(mine);
        for (int i = 0; i < k; ++i) {
            double f, cn;
            weighted_excesses(mine, kept + static_cast<uint64_t>(i) * nc, f, cn);
            const int v = rfd_percent(f, cn);
            if (v > s.rfd[t]) s.rfd[t] = v;
        }
    }
}

void rfd_slow_values(rfd_state& s) {
    warn_slow_algorithm();
    double* other = ram_low_array<double>(static_cast<uint64_t>(nc));
    double* mine = ram_low_array<double>(static_cast<uint64_t>(nc));
    int pairs = 0;
    for (int t = 0; t < s.n; ++t) {
        if (s.listed[t] != 1 || s.diff[t] == 0) continue;
        for (int o = 0; o < s.n; ++o) {
            if (s.listed[o] != 1 || s.diff[o] != 0) continue;
            if (pairs++ % 10 == 0) report_progress(t, s.n, "Calculating RFD's");
            score_listed_tree(o);
            save_char_scores(other);
            score_listed_tree(t);
            save_char_scores(mine);
            const int v = pair_value_for(t, o, mine, other);
            if (v > s.rfd[t]) s.rfd[t] = v;
        }
    }
}

// Wo of the combined supports under implied weighting.
double implied_step_factor() {
    double wo = one_extra_step_fit();
    return wo > 1 ? 1 / wo : wo;
}

double combined_support(double rfd, double& a) {
    const double x = bremer_combine_prob, f = bremer_combine_ultrafactor;
    const double r = rfd / 100 * (1 - x);
    const bool implied = dovodu && !userdef_weighting_func;
    if (!dovodu && num_continuous_chars && a < 1) a = 1;
    const double wo = implied ? implied_step_factor() : 1.0;
    if (!use_alt_combrem) return 100 * std::pow(r, (implied ? f * wo : f) / a);
    return 100 * (1 - std::pow(1 - r, a / (implied ? f * wo : f)));
}

// Reads cur_tree into the table; with its groups marked, each group it lacks gets act(k).
template <class Act> void for_groups_lacking(int32_t* tree, const int8_t* excl, Act act) {
    cur_tree = tree;
    count_tree_groups(excl);
    for (int k = 0; k < gs_count; ++k)
        if (gsstored[k].pending) act(k);
}

}  // namespace

void bremer_from_suboptimal_trees(const bremer_request& rq, bremer_outcome& out) {
    if (bremercut < 0) error_exit("Cutoff for Bremer cannot be negative (unless TBR is used)");
    if (collapse_consensuses && get_collapse_rule() != 0)
        prepare_temp_collapse(0, "bremer supports");
    prepare_optimization();
    if (rq.mode) warn_links_min_homoplasy();
    clear_node_labels();
    const int n = trees_in_mem;
    int8_t* listed = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n) + 1);
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(listed), 0, n, "tree", treegroupname))
        std::memset(listed, 1, static_cast<size_t>(n));
    const int count = count_bytes_equal_one(listed, n);
    if (count < 2)
        error_printf("Cannot calculate Bremer supports with %i trees (select 2 or more)", count);
    if (peek_nonblank() == '/') read_nonblank();
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt) + 1);
    parse_scope_list(reinterpret_cast<uint8_t*>(excl), 0, nt, "taxon", taxname);
    for (int t = 0; t < nt; ++t) excl[t] = excl[t] == 1;
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    prepare_taxon_exclusion(listed, excl, mem_tree, n);
    setup_group_table(excl, 2 * nodz, 0);

    // Scores, and the per-character scores of every tree when the fastest algorithm applies.
    int algorithm = rfd_normal;
    if (rq.mode) {
        const uint64_t tn = static_cast<uint64_t>(trees_in_mem);
        const uint64_t need =
            tn * (8 * tn * static_cast<uint64_t>(nc) + 8 + tn * landmark_score_bytes());
        algorithm = force_rfd_algorithm >= 0  ? force_rfd_algorithm
                    : ram_free_bytes() > need ? rfd_fastest
                                              : rfd_normal;
    }
    double** scores = nullptr;
    if (rq.mode && algorithm == rfd_fastest)
        scores = ram_low_array_zero<double*>(static_cast<uint64_t>(n) + 1);
    double* diff = ram_low_array<double>(static_cast<uint64_t>(n) + 1);
    double lowest = 0;
    bool first = true;
    int done = 0;
    for (int t = 0; t < n; ++t) {
        if (listed[t] != 1) continue;
        report_progress(done++, count, "Optimizing");
        diff[t] = score_listed_tree(t);
        if (first || diff[t] < lowest) lowest = diff[t];
        first = false;
        if (scores) {
            scores[t] = ram_low_array<double>(static_cast<uint64_t>(nc));
            save_char_scores(scores[t]);
        }
    }
    int optimal = 0;
    out.largest = 0;
    for (int t = 0; t < n; ++t) {
        if (listed[t] != 1) continue;
        diff[t] -= lowest;
        if (diff[t] == 0) ++optimal;
        if (diff[t] > out.largest) out.largest = diff[t];
    }

    // The strict consensus of the optimal trees, and then its groups alone in the table.
    done = 0;
    for (int t = 0; t < n; ++t) {
        if (listed[t] != 1 || diff[t] != 0) continue;
        report_progress(done++, optimal, "Consensing");
        cur_tree = mem_tree[t];
        count_tree_groups(excl);
        storenomore = 1;
        ++gs_threshold;
    }
    int32_t* support = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    tree_from_groups(support, nullptr, excl);
    gs_count = 0;
    gs_threshold = 0;
    storenomore = 0;
    {
        const int keep = collapse_consensuses;
        collapse_consensuses = 0;
        cur_tree = support;
        count_tree_groups(excl);
        collapse_consensuses = keep;
    }
    storenomore = 1;
    const int groups = gs_count;

    double* absolute = ram_low_array<double>(static_cast<uint64_t>(groups) + 1);
    for (int k = 0; k < groups; ++k) absolute[k] = 1e10;
    done = 0;
    for (int t = 0; t < n; ++t) {
        if (listed[t] != 1 || diff[t] == 0) continue;
        report_progress(done++, count - optimal, "Absolute supports");
        for_groups_lacking(mem_tree[t], excl, [&](int k) {
            if (diff[t] < absolute[k]) absolute[k] = diff[t];
        });
    }
    const double* chosen = absolute;
    if (rq.mode) {
        if (algorithm != rfd_fastest && algorithm != rfd_slow) {
            const uint64_t need = optimal * landmark_score_bytes() +
                                  4 * (static_cast<uint64_t>(optimal) * nc + 2 * optimal);
            algorithm = force_rfd_algorithm >= 0 || ram_free_bytes() > need ? rfd_normal : rfd_slow;
        }
        rfd_state s;
        s.n = n;
        s.listed = listed;
        s.diff = diff;
        s.optimal = optimal;
        s.rfd = ram_low_array_zero<int>(static_cast<uint64_t>(n) + 1);
        if (algorithm == rfd_fastest)
            rfd_fastest_values(s, scores);
        else if (algorithm == rfd_normal)
            rfd_normal_values(s);
        else
            rfd_slow_values(s);
        out.algorithm = rfd_algorithm_names[algorithm];
        double* relative = ram_low_array<double>(static_cast<uint64_t>(groups) + 1);
        for (int k = 0; k < groups; ++k) relative[k] = 1e10;
        done = 0;
        for (int t = 0; t < n; ++t) {
            if (listed[t] != 1 || diff[t] == 0) continue;
            report_progress(done++, count - optimal, "Doing relative supports");
            for_groups_lacking(mem_tree[t], excl, [&](int k) {
                if (ignorelong && diff[t] > absolute[k]) return;
                double value = s.rfd[t];
                if (ignorelong == 2) value = combined_support(value, absolute[k]);
                if (value < relative[k]) relative[k] = value;
            });
        }
        chosen = relative;
    }
    clear_progress_line();
    gs_min_value = bremercut;
    out.values = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    tree_from_groups_by_value(out.tree, out.values, chosen, excl);
    out.listed = count;
}

}  // namespace zem
