// Sectors searched on the whole tree: under auto-weighted optimization and with landmark
// characters no reduced data can be made, so the set-up fixes every node outside the sector by
// a hard constraint of its own, and re-insertion takes the searched whole tree back. Scratch
// from the arena's low end, given back at re-insertion.
#include "search/sector_maps.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/packed_constraints.h"
#include "engine/search_trees.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <cstring>
#include <vector>

namespace zem {

int ntax_for_sl_n_lands = 0;
int sector_on_whole_tree = 0;

int sector_hard_constraints(int top, int count) {
    save_packed_state(0);
    const uint64_t h = static_cast<uint64_t>(hinod) + 1;
    int32_t** arrays[] = {&wagsz, &constsz, &nodeisfix, &bufnodeisfix, &constlast};
    for (int32_t** a : arrays) *a = ram_low_array_zero<int32_t>(h);
    secconst = ram_low_array_zero<int32_t>(static_cast<uint64_t>(ntax));
    sectree = ram_low_array<int32_t>(h);
    int32_t* cons = ram_low_array<int32_t>(h);

    anc_to_lrs(anx);
    const bool user_tree = use_treeconstraints && hardconst;
    if (user_tree) {
        // The user's groups inside the sector stay fixed as well.
        set_current_tree(anx);
        tree_constraint_sizes();
        constraint_tree_states(anx);
    } else {
        use_constraints = 1;
        use_treeconstraints = 1;
    }
    // The sector's constraint holds every taxon.
    is_float_constree = 0;
    hardconst = hardconstis = cons;
    below_was = top;

    // The sector's own nodes: the top node and every node reached from it before a border.
    int32_t* inside = nodtosect;
    for (int v = 0; v < hinod; ++v) inside[v] = 0;
    int32_t* list = tmptbuf;
    int len = 0;
    list[len++] = top;
    for (int i = 0; i < len; ++i) {
        const int x = list[i];
        inside[x] = 1;
        for (int c : {lef[x], rig[x]})
            if (c >= ntax && deslist[c] != 2) list[len++] = c;
    }
    ntax_for_sl_n_lands = 0;
    for (int i = 0; i < count; ++i)
        if (deslist[waglist[i]] == 2) ++ntax_for_sl_n_lands;

    for (int v = 0; v < hinod; ++v) {
        const bool fixed = v < ntax || !inside[v] || (user_tree && nodeisfix[v]);
        nodeisfix[v] = fixed ? 1 : 0;
        nodlist[v] = fixed ? 0 : 1;
    }
    for (int v = 0; v < hinod; ++v) {
        nodtosect[v] = sectonod[v] = v;
        sectree[v] = cons[v] = anx[v];
    }
    // The unfixed nodes collapse: the border nodes hang from the top node's parent.
    renumber_tree_nodes(cons, nodlist);
    sector_on_whole_tree = 1;
    sector_in_place = 1;
    // Nothing is re-packed, so no Sankoff state was dropped (the flag of an earlier sector
    // would undo this one from a stale whole tree).
    wiped_some_sankoff = 0;
    return 1;
}

bool sector_hard_constraint_kept(const int32_t* vector) {
    const int32_t* cons = hardconst;
    // Searches may leave flags in the top bit of an entry.
    auto tree = [vector](int v) { return vector[v] & 0x7fffffff; };
    const size_t h = static_cast<size_t>(hinod) + 1;
    std::vector<int32_t> group_size(h, 0), clade_size(h, 0), member(h, -1);
    for (int t = 0; t < ntax; ++t) {
        for (int a = cons[t]; a != ntax; a = cons[a]) {
            ++group_size[static_cast<size_t>(a)];
            member[static_cast<size_t>(a)] = t;
        }
        for (int a = tree(t); a != ntax; a = tree(a)) ++clade_size[static_cast<size_t>(a)];
    }
    for (int k = ntax + 1; k < cons[ntax]; ++k) {
        const int size = group_size[static_cast<size_t>(k)];
        int v = member[static_cast<size_t>(k)];
        if (v < 0) continue;
        while (v != ntax && (v < ntax ? 1 : clade_size[static_cast<size_t>(v)]) < size)
            v = tree(v);
        if (v == ntax || clade_size[static_cast<size_t>(v)] != size) return false;
        // Every member of the group lies below v.
        for (int t = 0; t < ntax; ++t) {
            bool in_group = false;
            for (int a = cons[t]; a != ntax && !in_group; a = cons[a]) in_group = a == k;
            if (!in_group) continue;
            bool below = false;
            for (int a = tree(t); a != ntax && !below; a = tree(a)) below = a == v;
            if (!below) return false;
        }
    }
    return true;
}

void sector_hard_reinsert() {
    std::memcpy(anx, sectree, sizeof(int32_t) * static_cast<size_t>(hinod));
    save_packed_state(1);
    ram_release_low(ramwasat);
    sector_on_whole_tree = 0;
}

}  // namespace zem
