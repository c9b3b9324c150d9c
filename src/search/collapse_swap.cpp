// Collapsing by swapping (rule codes 5 and 6) and the Bremer mode of the same machinery: the
// tree is packed, swapped with every move of no greater score marking the branches it
// destroys, and unpacked with its marks or support values. Both need the search packing;
// without it they end the command. No output of their own. The engine's collapse rules 5 and
// 6 reach it through collapse_swap_calls.
#include "data/costs.h"
#include "data/data.h"
#include "search/collapse_swap.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "search/bremer_bound.h"
#include "search/schsup/reroot_dichotomize.h"
#include "trees/renumber.h"
#include <cstdlib>
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "engine/fit_table_state.h"
#include <cmath>
#include <vector>

namespace zem {

int swapcollapse = 0;
int32_t* swapcollapse_suprt = nullptr;
uint8_t* swapcollapse_exlist = nullptr;
double* global_bremer_value = nullptr;
double* global_RFD_value = nullptr;
double bremer_combine_prob = 0.36;
double bremer_combine_ultrafactor = 1.0;
int use_alt_combrem = 0;

namespace {

// The swap-collapse machinery works on the packed data of a search set-up.
void require_search_packing() {
    if (!ram_tag_holds_lock(&schtag))
        error_exit("Internal error: called swap-collapsing without having assigned memory!");
}

// The state a swap-collapse changes, put back also when an error ends the command: the
// caller's exclusion list (consensus and condense hand theirs over in taxon numbering) and the
// arena's low end.
struct swapcollapse_frame {
    uint8_t* exlist_was = swapcollapse_exlist;
    char* mark = ram_low_mark();
    ~swapcollapse_frame() {
        swapcollapse = 0;
        swapcollapse_suprt = nullptr;
        swapcollapse_exlist = exlist_was;
        ram_release_low(mark);
    }
};

// Support values of every node live here when the caller gave no arrays of its own.
std::vector<double> own_bremer, own_rfd;

void ensure_bremer_arrays() {
    if (!global_bremer_value) {
        own_bremer.assign(static_cast<size_t>(nodz) + 1, 1e10);
        global_bremer_value = own_bremer.data();
    }
    if (!global_RFD_value) {
        own_rfd.assign(static_cast<size_t>(nodz) + 1, 1e10);
        global_RFD_value = own_rfd.data();
    }
}

bool excluded_taxon(const uint8_t* excluded, int t) { return static_cast<int8_t>(excluded[t]) > 0; }

// Packs the tree and fills the per-node exclusion bytes of the packed taxa; installs them as
// the exclusion list when some taxon is excluded. Returns the support array (all 1).
int32_t* enter_swapcollapse(int32_t* tree, const uint8_t* excluded, int mode, uint8_t** ex_out) {
    int32_t* support = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    uint8_t* ex = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(hinod));
    // The swappers need a binary tree with the outgroup at the root: a tree already collapsed
    // (or rooted elsewhere) is resolved at random and rerooted first; its collapse then comes
    // back from the swaps.
    if (!skip_pack_one && reroot_dichotomize_trees(tree, static_cast<unsigned>(std::rand()), 1, 1))
        canonical_renumber(tree);
    pack_one_tree(tree);
    swapcollapse = mode;
    swapcollapse_suprt = support;
    swapcollapse_exlist = nullptr;
    bool any = false;
    if (excluded) {
        if (skip_pack_one) {
            for (int t = 0; t < ntax; ++t) ex[t] = excluded[t];
        } else {
            for (int t = 0; t < nt; ++t) {
                const int p = gotopack[t];
                if (p >= 0 && p < ntax) ex[p] = excluded[t];
            }
        }
        for (int t = 0; t < ntax && !any; ++t) any = excluded_taxon(ex, t);
    }
    if (any) swapcollapse_exlist = ex;
    for (int v = 0; v < hinod; ++v) support[v] = 1;
    *ex_out = any ? ex : nullptr;
    return support;
}

void limit_from_tree(int32_t* tree) {
    if (suboptimal > 0) set_suboptimal_limit(tree_score(tree, 1));
}

}  // namespace

void swap_collapse_tree(swapper_fn swapper, int32_t* tree, int32_t* marks,
                        const uint8_t* excluded) {
    require_search_packing();
    swapcollapse_frame frame;
    uint8_t* ex = nullptr;
    int32_t* support = enter_swapcollapse(tree, excluded, 1, &ex);
    // Terminals that count below each node: 1 for a taxon not excluded, and for an internal
    // node the number of its children that hold any.
    int32_t* counts = nullptr;
    if (ex) {
        counts = ram_low_array_zero<int32_t>(static_cast<uint64_t>(hinod));
        anc_to_lrs(tree);
        const int n = make_nodlist(nodlist);
        for (int t = 0; t < ntax; ++t) counts[t] = excluded_taxon(ex, t) ? 0 : 1;
        for (int i = n - 1; i >= 0; --i) {
            const int v = nodlist[i];
            counts[v] = (counts[lef[v]] > 0) + (counts[rig[v]] > 0);
        }
    }
    for (int v = 0; v < hinod; ++v) marks[v] = 1;
    limit_from_tree(tree);
    swapper(tree, 0, 1);
    if (ex) {
        // A node that holds counted taxa on one side only is the same group as its child once
        // the excluded taxa are gone: it keeps the support of an internal child.
        anc_to_lrs(tree);
        const int n = make_nodlist(nodlist);
        for (int i = n - 1; i > 0; --i) {
            const int v = nodlist[i];
            if (support[v] || counts[v] > 1) continue;
            if ((lef[v] > ntax && support[lef[v]]) || (rig[v] > ntax && support[rig[v]]))
                support[v] = 1;
        }
    }
    for (int v = ntax; v < hinod; ++v) marks[v] = support[v];
    swapcollapse = 0;
    unpack_one_tree(tree, marks);
}

void swap_collapse_bremer(int32_t* tree, const uint8_t* excluded, int mode) {
    require_search_packing();
    swapcollapse_frame frame;
    uint8_t* ex = nullptr;
    enter_swapcollapse(tree, excluded, 2, &ex);
    const double x = dovodu && ignorelong == 2 ? fit_table_calls.one_extra_step_fit() : 0.0;
    ensure_bremer_arrays();
    for (int v = 0; v < hinod; ++v) global_bremer_value[v] = global_RFD_value[v] = 1e10;
    limit_from_tree(tree);
    tbr::bremer_bound_new_swap(tree);
    store_swaps_for_bremer = 1;
    tbr_swap(tree, 0, 1);
    tbr::bremer_bound_swap_done(tree);
    store_swaps_for_bremer = 0;
    swapcollapse = 0;
    swapcollapse_exlist = frame.exlist_was;
    if (ignorelong == 2) {
        for (int v = hinod - 1; v >= ntax; --v) {
            double& b = global_bremer_value[v];
            double& r = global_RFD_value[v];
            if (tree[v] == ntax || b == 1e10) continue;
            if (dovodu ? std::fabs(r) < 1e-9 : r == 0) {
                b = 0;
                if (dovodu) r = 0;
                continue;
            }
            if (b == 0) {
                r = 0;
                continue;
            }
            double p = r * (1 - bremer_combine_prob), a = b;
            bool negated = false;
            if (p < 0) {
                p = -p;
                if (a >= 0)
                    error_exit("Sorry, some error occured calculating combined bremer supports");
                a = -a;
                negated = true;
            }
            double f = bremer_combine_ultrafactor;
            if (dovodu && !userdef_weighting_func) f *= x;
            double value = use_alt_combrem ? 1 - std::pow(1 - p, a / f) : std::pow(p, f / a);
            if (value > 1) value = 1;
            b = negated ? -value : value;
        }
        unpack_tree_with_values(tree, global_bremer_value, global_RFD_value);
        for (int v = nt; v < nodz; ++v) global_bremer_value[v] = global_RFD_value[v];
    } else if (mode == 0) {
        for (int v = ntax; v < hinod; ++v) global_RFD_value[v] = global_bremer_value[v];
        unpack_tree_with_values(tree, global_RFD_value, global_bremer_value);
    } else {
        for (int v = ntax; v < hinod; ++v) global_bremer_value[v] = global_RFD_value[v];
        unpack_tree_with_values(tree, global_bremer_value, global_RFD_value);
    }
}

namespace {

void collapse_by_spr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    swap_collapse_tree(spr_swap, tree, marks, excluded);
}

void collapse_by_tbr(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    swap_collapse_tree(tbr_swap, tree, marks, excluded);
}

}  // namespace

const collapse_swap_row collapse_swap_calls = {collapse_by_spr, collapse_by_tbr};

}  // namespace zem
