// Complexes of linked characters in sectorial searches: the sector's terminals take the rows
// of the whole tree's nodes they stand for, the outer terminal the rest of the tree re-rooted,
// and under implied weighting each complex's steps outside the sector preset its length. No
// output; called only by the sector set-up and the re-packing of a sector.
#include "data/data.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <vector>

namespace zem {

namespace {

// Whether the complexes' internal steps hold their steps outside a sector (the whole data's
// are in saved_internal_steps).
bool nuc_steps_held = false;

int32_t nuc_whole_internal_steps(int k) {
    return nuc_steps_held ? xnuc[k].saved_internal_steps : xnuc[k].internal_steps;
}

}  // namespace

void nuc_sector_copy_costs() {
    // Through slot 2: a sector record's slot 0 may be the very arrays of another sector
    // terminal's whole-tree node, while slot 2 arrays are never a source.
    for (int j = 0; j < ntax; ++j) {
        const int v = sectonod[j];
        for (int k = 0; k < inappnucs; ++k)
            nuc_copy_complex_arrays(k, nucpembas[v].set[0][k], nucpemsect[j].set[2][k],
                                    nuccostmat[v].cost[0][k], nuccostmatsect[j].cost[2][k]);
    }
    for (int j = 0; j < ntax; ++j)
        for (int k = 0; k < inappnucs; ++k)
            nuc_copy_complex_arrays(k, nucpemsect[j].set[2][k], nucpemsect[j].set[0][k],
                                    nuccostmatsect[j].cost[2][k], nuccostmatsect[j].cost[0][k]);
    nucpem = nucpemsect;
    nucwkcostmat = nuccostmatsect;
}

void nuc_sector_outside_rows(const int32_t* path, int count) {
    // The whole tree's preliminary rows afresh, children before parents: an earlier sector
    // worked in the arrays of internal nodes.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(hinod));
    order.push_back(ntax);
    for (size_t i = 0; i < order.size(); ++i) {
        const int x = order[i];
        if (lef[x] >= ntax) order.push_back(lef[x]);
        if (rig[x] >= ntax) order.push_back(rig[x]);
    }
    std::vector<int64_t> length(static_cast<size_t>(inappnucs), 0);
    for (size_t i = order.size(); i-- > 0;) {
        const int n = order[i];
        for (int k = 0; k < inappnucs; ++k)
            length[static_cast<size_t>(k)] += nuc_join(
                k, nucpem[n].set[0][k], nucwkcostmat[n].cost[0][k], nucpem[lef[n]].set[0][k],
                nucwkcostmat[lef[n]].cost[0][k], nucpem[rig[n]].set[0][k],
                nucwkcostmat[rig[n]].cost[0][k], nullptr, nullptr, n == ntax);
    }
    // That pass is a whole down-pass: each complex's length on the whole tree, counted as the
    // scores count it (from its steps outside the packed tree under implied weighting).
    if (nucstore_steps_for_sectsch)
        for (int k = 0; k < inappnucs; ++k)
            nucstore_steps_for_sectsch[k] = static_cast<int32_t>(
                length[static_cast<size_t>(k)] + (dovodu ? nuc_whole_internal_steps(k) : 0));
    // The rest of the tree re-rooted down the path, in the final rows of the path's nodes: the
    // root stands for node 0, and each node below joins the re-rooted node above it with its
    // other child. The top node's preliminary rows take the result.
    if (count < 2) return;
    const int top = path[0];
    for (int k = 0; k < inappnucs; ++k) {
        nuc_copy_complex_arrays(k, nucpem[0].set[0][k], nucpem[ntax].set[1][k],
                                nucwkcostmat[0].cost[0][k], nucwkcostmat[ntax].cost[1][k]);
        for (int i = count - 2; i >= 1; --i) {
            const int p = path[i], above = path[i + 1];
            const int other = lef[p] == path[i - 1] ? rig[p] : lef[p];
            nuc_join(k, nucpem[p].set[1][k], nucwkcostmat[p].cost[1][k], nucpem[above].set[1][k],
                     nucwkcostmat[above].cost[1][k], nucpem[other].set[0][k],
                     nucwkcostmat[other].cost[0][k], nullptr, nullptr, false);
        }
        nuc_copy_complex_arrays(k, nucpem[path[1]].set[1][k], nucpem[top].set[0][k],
                                nucwkcostmat[path[1]].cost[1][k], nucwkcostmat[top].cost[0][k]);
    }
}

void nuc_store_sector_steps() {
    if (!nucstore_steps_for_sectsch) return;
    for (int k = 0; k < inappnucs; ++k)
        nucstore_steps_for_sectsch[k] = static_cast<int32_t>(std::lround(xnuc[k].cur_length));
}

void nuc_sector_hold_steps() {
    nuc_sector_restore_steps();
    if (!nucstore_steps_for_sectsch) return;  // no whole-tree lengths to preset from
    for (int k = 0; k < inappnucs; ++k) {
        xnuc[k].saved_internal_steps = xnuc[k].internal_steps;
        xnuc[k].internal_steps = 0;
    }
    nuc_steps_held = true;
}

void nuc_sector_outside_steps() {
    if (!nuc_steps_held || !nucstore_steps_for_sectsch) return;
    for (int k = 0; k < inappnucs; ++k)
        xnuc[k].internal_steps =
            nucstore_steps_for_sectsch[k] - static_cast<int32_t>(std::lround(xnuc[k].cur_length));
}

void nuc_sector_restore_steps() {
    if (!nuc_steps_held) return;
    nuc_steps_held = false;
    for (int k = 0; k < inappnucs; ++k) xnuc[k].internal_steps = xnuc[k].saved_internal_steps;
}

}  // namespace zem
