// The selections of constrained and diameter sectors: the working-tree node of a group of the
// tree constraint, the group with each sub-group reduced to one border node (under asymmetric
// costs widened to the root), and the sector within a number of nodes of a center the user
// names in the numbering of the tree as shown. Scratch from the arena is given back.
#include "search/sector_select.h"

#include "data/data.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "links/links.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <cstring>

namespace zem {

int32_t *constsectsize = nullptr, *constsectlast = nullptr, *constsectlist = nullptr;
int32_t* realtreesize = nullptr;
int sankoff_asymmetric_entry_point = -1;
int dss_sizewas = 0;

void css_candidate_nodes() {
    for (int t = 0; t < ntax; ++t) realtreesize[t] = hardconst[t] ? 1 : 0;
    const int n = make_nodlist(nodlist);
    for (int i = n - 1; i >= 0; --i) {
        const int v = nodlist[i];
        realtreesize[v] = realtreesize[lef[v]] + realtreesize[rig[v]];
    }
    for (int t = 0; t < ntax; ++t) realtreesize[t] = 1;
}

namespace {

// The working-tree node of constraint group g: the first node above its last terminal whose
// count of (constrained) terminals is the group's.
int css_group_node(int g) {
    int y = anx[constsectlast[g]];
    while (y != ntax && realtreesize[y] != constsectsize[g]) y = anx[y];
    return y;
}

// Border nodes marked 2 among the count listed nodes, the top node aside, plus the outer HTU.
int css_sector_terminals(int top, int count, int* real_out) {
    int n = 1, real = 0;
    for (int i = 0; i < count; ++i) {
        const int x = waglist[i];
        if (x == top || deslist[x] != 2) continue;
        ++n;
        if (x < ntax) ++real;
    }
    if (real_out) *real_out = real;
    return n;
}

}  // namespace

int select_css_sector(int group) {
    anc_to_lrs(anx);
    int node = css_group_node(group);
    // The group of the root: its clade without terminal 0, which stands outside.
    if (node == ntax) node = sis[0];
    const bool asym = have_asymmetric || have_asym_nuclei;
    const int listed_top = asym ? sis[0] : node;
    const int len = sector_clade_list(listed_top);
    for (int i = 0; i < len; ++i)
        if (waglist[i] < ntax) deslist[waglist[i]] = 2;
    deslist[node] = 2;
    const int k_nodes = hardconst[ntax];
    for (int k = k_nodes - 1; k > ntax; --k) {
        if (hardconst[k] != group) continue;
        const int y = css_group_node(k);
        if (y == node || y == ntax) continue;
        sector_mark_clade(y, 1);
        deslist[y] = 2;
    }
    if (!asym) {
        expected_ntax = css_sector_terminals(node, len, nullptr);
        return setup_sector(node, len);
    }
    sankoff_asymmetric_entry_point = node;
    int x = node;
    while (anx[x] != ntax) {
        deslist[x] = 0;
        const int s = sis[x];
        if (s >= ntax) sector_mark_clade(s, 1);
        deslist[s] = 2;
        deslist[anx[x]] = 2;
        x = anx[x];
    }
    const int top = x;
    int real = 0;
    expected_ntax = css_sector_terminals(top, len, &real);
    if (real >= ntax / 2) return 0;
    return setup_sector(top, len);
}

int select_dss_sector() {
    char* mark = ram_low_mark();
    int32_t* shown = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz) + 1);
    int32_t* working = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) + 1);
    std::memcpy(shown, anx, sizeof(int32_t) * static_cast<size_t>(hinod));
    std::memcpy(working, anx, sizeof(int32_t) * static_cast<size_t>(hinod));
    // With inactive taxa the translation to the numbering shown is built in the working
    // tree's own array: the working tree is put back after it.
    unpack_one_tree(shown, nullptr);
    std::memcpy(anx, working, sizeof(int32_t) * static_cast<size_t>(hinod));
    renumber_tree_with_values(shown, nullptr);
    anc_to_lefsis(shown);
    const int c = dss_center;
    const bool absent = c >= shown[nt] || (c < nt && (gotopack[c] < 0 || (c && !shown[c])));
    if (absent) {
        ram_release_low(mark);
        error_exit("No node", int_to_str(c), "in tree");
    }
    int center = ntax;
    if (c < nt) {
        center = gotopack[c];
    } else if (c > nt) {
        // Down through first descendants to a terminal, then as many levels up again.
        int v = c, k = 0;
        while (v >= nt) {
            v = lef[v];
            ++k;
        }
        center = gotopack[v];
        while (k-- > 0) center = anx[center];
    }
    ram_release_low(mark);

    anc_to_lrs(anx);
    if (center == ntax || center == 0) center = lef[ntax] == 0 ? sis[0] : lef[ntax];
    int32_t* list = cladsz;
    int32_t* level = rootlist;
    const int half = ntax / 2;
    // Under asymmetric costs the sector tree keeps the whole tree's root: the climb goes on to
    // the root, each sister beyond the diameter one border node.
    const bool asym = have_asymmetric || have_asym_nuclei;
    int top = center, len = 0;
    for (int d = dss_diameter;; --d) {
        int n = 0;
        list[n++] = center;
        level[center] = 0;
        int cur = center, climbed = 0;
        while (anx[cur] != ntax && (climbed < d || asym)) {
            ++climbed;
            const int s = sis[cur];
            list[n++] = s;
            level[s] = climbed;
            deslist[cur] = 0;
            cur = anx[cur];
            level[cur] = climbed;
        }
        top = cur;
        len = sector_clade_list(top);
        expected_ntax = 1;
        for (int i = 0; i < n; ++i) {
            const int x = list[i];
            deslist[x] = 0;
            if (x >= ntax && level[x] < d) {
                const int a = std::rand() % 2 ? lef[x] : rig[x];
                const int b = a == lef[x] ? rig[x] : lef[x];
                list[n++] = a;
                level[a] = level[x] + 1;
                list[n++] = b;
                level[b] = level[x] + 1;
            } else {
                deslist[x] = 2;
                ++expected_ntax;
            }
        }
        if (expected_ntax <= half || d <= 0) break;
    }
    deslist[top] = 2;
    dss_sizewas = expected_ntax;
    // A sector of a terminal, or of fewer than four border nodes, has nothing to resolve.
    if (top < ntax || expected_ntax <= 4) return 0;
    return setup_sector(top, len);
}

}  // namespace zem
