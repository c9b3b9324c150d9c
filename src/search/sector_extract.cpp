// The settings of sectorial searches, and the cutting of a sector tree out of the working tree:
// the maps between whole-tree and sector nodes, the sector's share of a tree constraint, and
// the tracking chart. No output but print_sector_tree; no allocation but the chart's scratch.
#include "search/sector_maps.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "search/constraint_state.h"
#include "search/ratchet.h"
#include "search/sectors.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"

#include <vector>

namespace zem {

int ss_type = 1;
int numusersels[30] = {};
int maxnumusersels = 0;
int ssmaxfailure = 0, ssnumstarts = 3, num_fuses_all_starts = 0, ssgotodrift = 75, ssgotocomb = 0;
int sscombstarts = 4, ssdriftcycles = 6, sstakequals = 0, ssnumrounds = 3, ssminfork = 10;
int ssmaxfork = 1000;
double ssstopscore = 0.0;
int serial_xss_chunkbeg = 8, serial_xss_chunkend = 12, serial_xss_numrounds = 2;
int serial_xss_tbr_freq = 4, serial_xss_use_even_sizes = 0, xss_addroot = 0;
int dss_center = 0, dss_diameter = 0, ss_dosingle_tree = -1, ss_keepall = 1;
int is_tracked_sectsch = 0;

int32_t below_was = 0, zert_to = 0, expected_ntax = 0, sectsch_tracking_limit = 0;
int set_tracking_buffers_for_slaves = 0;

void print_sector_tree(const int32_t* vector, int node) {
    print_strings("(");
    const int count = vector[ntax];
    for (int i = 0; i < count; ++i) {
        if (i == ntax || vector[i] != node) continue;
        if (i < ntax)
            print_formatted("%i ", i);
        else
            print_sector_tree(vector, i);
    }
    print_strings(" ) ");
}

void renumber_tree_nodes(int32_t* tree, int32_t* remove) {
    // The drawing-order renumbering of trees, on the packed numbering.
    const int was_nt = nt, was_nodz = nodz;
    nt = ntax;
    nodz = hinod;
    renumber_tree(tree, remove);
    nt = was_nt;
    nodz = was_nodz;
}

void sector_tracking_chart(int whole_nodes, const int32_t* list, int count) {
    set_tracking_buffers_for_slaves = 0;
    if (!sectsch_tracking_chart) return;
    char* mark = ram_low_mark();
    const uint64_t size = static_cast<uint64_t>(nodz) + 1;
    int32_t* scratch = ram_low_array<int32_t>(size);
    int32_t* tree = ram_low_array_zero<int32_t>(size);
    int32_t* values = ram_low_array<int32_t>(size);
    for (uint64_t i = 0; i < size; ++i) scratch[i] = values[i] = -1;
    for (int i = 0; i < nodz; ++i) sectsch_tracking_chart[i] = -1;
    for (int i = 0; i < count; ++i) scratch[list[i]] = nodtosect[list[i]];
    // The whole tree back in the data set's numbering, the sector numbers moving along.
    const int root = (whole_nodes + 1) / 2;
    for (int j = 0; j < whole_nodes; ++j) {
        if (j == root || wholetree[j] == 0) continue;
        const int d = backfrompack[j];
        tree[d] = backfrompack[wholetree[j]];
        values[d] = scratch[j];
    }
    tree[nt] = nodz;
    renumber_tree_with_values(tree, values);
    sectsch_tracking_limit = tree[nt];
    for (int i = 0; i < sectsch_tracking_limit && i < nodz; ++i) {
        const bool absent = i < nt && (tree[i] == 0 || (taxact && !taxact[i]));
        sectsch_tracking_chart[i] = absent || i == nt ? -1 : values[i];
    }
    ram_release_low(mark);
}

namespace {

// Flags of the sector terminals pruned from a floating constraint (scratch, no allocation once
// grown).
std::vector<int8_t> sector_float_prune;

// Under a constraint with floating taxa: the sector's real taxa that float in the whole
// constraint are pruned from the sector's constraint tree; a root left with three or more
// children gets a new node holding all of them but terminal 0.
void sector_floating_constraint(int n) {
    sector_float_prune.assign(static_cast<size_t>(2 * n), 0);
    bool any = false;
    for (int t = 1; t < n; ++t)
        if (sectonod[t] < realntax && hardconst[sectonod[t]] == 0) {
            sector_float_prune[static_cast<size_t>(t)] = 1;
            any = true;
        }
    int kept = 0;
    for (int t = 0; t < n; ++t) kept += !sector_float_prune[static_cast<size_t>(t)];
    if (any && kept < 2) {
        // Only the sector's root terminal is constrained: the constraint holds no group here,
        // and every real taxon floats.
        for (int t = 1; t < n; ++t) secconst[t] = 0;
        secconst[0] = n;
        secconst[n] = n + 1;
        return;
    }
    if (any) {
        const int saved_nt = nt, saved_nodz = nodz;
        nt = n;
        nodz = 2 * n - 1;
        prune_tree_to_taxa(secconst, sector_float_prune.data());
        nt = saved_nt;
        nodz = saved_nodz;
    }
    int children = 0;
    for (int v = 0; v < secconst[n]; ++v)
        if (v != n && secconst[v] == n) ++children;
    if (children < 3) return;
    const int fresh = secconst[n];
    for (int v = 1; v < fresh; ++v)
        if (v != n && secconst[v] == n) secconst[v] = fresh;
    secconst[fresh] = n;
    secconst[n] = fresh + 1;
}

// The sector's share of a tree constraint: the constraint's fixed nodes among the sector's
// internal nodes, the others dropped.
void sector_constraint_tree(int top, int n) {
    int32_t* list = tmptbuf;
    int len = 0;
    list[len++] = lef[top];
    list[len++] = rig[top];
    for (int i = 0; i < 2 * n; ++i) htulist[i] = 0;
    htulist[n + 1] = nodeisfix[top] ? 0 : 1;
    for (int i = 0; i < len; ++i) {
        const int x = list[i];
        const int s = nodtosect[x];
        secconst[s] = nodtosect[anx[x]];
        if (deslist[x] < 2) {
            htulist[s] = nodeisfix[x] ? 0 : 1;
            list[len++] = lef[x];
            list[len++] = rig[x];
        }
    }
    secconst[0] = n;
    secconst[n + 1] = n;
    secconst[n] = hinod;
    renumber_tree_nodes(secconst, htulist);
    if (is_float_constree) sector_floating_constraint(n);
    if (secconst[n] != n + 1 || (n >= ssgotodrift && dfthard)) {
        hardconst = hardconstis = secconst;
        return;
    }
    is_float_constree = 0;
    use_treeconstraints = 0;
    use_constraints = use_matconstraints;
}

}  // namespace

void extract_sector(int top, int n, int whole_nodes) {
    for (int i = 0; i < n; ++i) nodtosect[sectonod[i]] = i;
    zert_to = anx[top];
    deslist[top] = 0;
    int32_t* list = tmptbuf;
    int len = 0, next = n + 1;
    list[len++] = top;
    for (int i = 0; i < len; ++i) {
        const int x = list[i];
        if (deslist[x] == 2) continue;
        sectonod[next] = x;
        nodtosect[x] = next++;
        list[len++] = lef[x];
        list[len++] = rig[x];
    }
    for (int i = 0; i < whole_nodes; ++i) wholetree[i] = anx[i];
    nodtosect[top] = n + 1;

    len = 0;
    list[len++] = lef[top];
    list[len++] = rig[top];
    for (int i = 0; i < len; ++i) {
        const int x = list[i];
        sectree[nodtosect[x]] = nodtosect[anx[x]];
        if (deslist[x] < 2) {
            list[len++] = lef[x];
            list[len++] = rig[x];
        }
    }
    sectree[0] = n;
    sectree[n + 1] = n;
    sectree[n] = hinod;

    if ((ss_recurse_level == 0 && is_tracked_sectsch) || set_tracking_buffers_for_slaves)
        sector_tracking_chart(whole_nodes, list, len);
    if (use_treeconstraints) sector_constraint_tree(top, n);
}

}  // namespace zem
