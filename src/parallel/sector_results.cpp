// A sector task's trees handed back as trees of its master's whole data: each stored tree
// grafted into the whole tree it was cut from (at quit and for a spy), and for exclusive
// sectors the best one once more with everything outside the sector collapsed; outside a
// search in a private set of the tree work arrays. No output.
#include "parallel/sector_data.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "parallel/pzem.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_frame.h"
#include "search/fuse.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// The private set of tree work arrays, and whether it is in place.
constexpr int WORK_ARRAYS = 8;
int32_t** const work_arrays[WORK_ARRAYS] = {&anx,     &lef,  &rig,     &sis,
                                            &nodfork, &ladd, &htulist, &nodlist};
std::vector<int32_t> private_arrays[WORK_ARRAYS];
int32_t* kept_arrays[WORK_ARRAYS] = {};  // the program's own while the private set is in place
bool private_in_place = false;

// The private set around the rerooting of a task's stored trees, when no search runs (a search
// reroots none: its trees are read as they are).
struct private_work_arrays {
    const bool swapped = !doing_a_search;
    private_work_arrays() {
        if (swapped) swap_tree_arrays(0);
    }
    ~private_work_arrays() {
        if (swapped) swap_tree_arrays(1);
    }
};

// The stored tree as the graft reads it: outside a search rerooted on the outgroup and
// resolved at random.
std::vector<int32_t> sector_stored_tree(int tree) {
    std::vector<int32_t> t(mem_tree[tree], mem_tree[tree] + nodz);
    if (!doing_a_search)
        reroot_dichotomize_trees(t.data(), static_cast<unsigned>(std::rand()), 1, 1);
    return t;
}

}  // namespace

void swap_tree_arrays(int back) {
    if (!back && !private_in_place) {
        const size_t size = static_cast<size_t>(nodz > 0 ? nodz : 0) + 1;
        for (int i = 0; i < WORK_ARRAYS; ++i) {
            if (private_arrays[i].size() < size) private_arrays[i].assign(size, 0);
            kept_arrays[i] = *work_arrays[i];
            *work_arrays[i] = private_arrays[i].data();
        }
        private_in_place = true;
    } else if (back && private_in_place) {
        for (int i = 0; i < WORK_ARRAYS; ++i) *work_arrays[i] = kept_arrays[i];
        private_in_place = false;
    }
}

std::vector<int32_t> graft_sector_tree(const int32_t* t, int taxa, const sector_graft_maps& m,
                                       int collapse) {
    const int whole_root = m.packed_taxa, nodes = m.whole_nodes;
    const int out_taxa = m.data_taxa, out_nodes = 2 * m.data_taxa - 1;
    const int tree_nodes = 2 * taxa - 1;
    std::vector<int32_t> anc(m.wholetree, m.wholetree + nodes);
    std::vector<uint8_t> outside(static_cast<size_t>(nodes), collapse ? 1 : 0);
    auto whole_of = [&m](int v) { return v >= 0 && v < m.whole_nodes ? m.sectonod[v] : -1; };
    for (int v = 0; v < tree_nodes; ++v) {
        if (v == taxa || (v < taxa && t[v] == 0)) continue;
        if (v > taxa && v >= (t[taxa] & 0x7FFFFFFF)) continue;
        const int a = t[v] & 0x7FFFFFFF;  // collapse marks aside
        const int w = whole_of(v);
        const int wa = a == taxa ? m.zert_to : whole_of(a);
        if (w < 0 || w >= nodes || wa < 0 || wa >= nodes) continue;
        anc[static_cast<size_t>(w)] = wa;
        outside[static_cast<size_t>(w)] = 0;
    }
    anc[0] = whole_root;
    // The data's numbering: taxa left out of the packing are absent.
    std::vector<int32_t> full(static_cast<size_t>(out_nodes) + 1, 0);
    std::vector<uint8_t> cut(static_cast<size_t>(out_nodes) + 1, 0);
    auto back = [&m](int v) { return v >= 0 && v < m.back_entries ? m.backfrompack[v] : -1; };
    for (int v = 0; v < nodes; ++v) {
        if (v == whole_root) continue;
        const int a = anc[static_cast<size_t>(v)];
        const int bv = back(v), ba = back(a);
        if (bv < 0 || bv >= out_nodes || ba < 0 || ba >= out_nodes || bv == out_taxa) continue;
        full[static_cast<size_t>(bv)] = ba;
        cut[static_cast<size_t>(bv)] = outside[static_cast<size_t>(v)];
    }
    // Nodes outside the sector go (collapsed form): each node hangs from its nearest kept
    // ancestor. The kept nodes are then numbered canonically.
    auto kept = [&](int x) { return x <= out_taxa || !cut[static_cast<size_t>(x)]; };
    std::vector<int32_t> up(static_cast<size_t>(out_nodes) + 1, -1);
    for (int x = 0; x < out_taxa; ++x) {
        if (full[static_cast<size_t>(x)] == 0) continue;  // absent
        for (int y = x, guard = 0;
             y != out_taxa && up[static_cast<size_t>(y)] < 0 && guard <= out_nodes; ++guard) {
            int a = full[static_cast<size_t>(y)];
            for (int g = 0; a != out_taxa && !kept(a) && g <= out_nodes; ++g)
                a = full[static_cast<size_t>(a)];
            up[static_cast<size_t>(y)] = a;
            y = a;
        }
    }
    std::vector<int32_t> number(static_cast<size_t>(out_nodes) + 1, -1);
    number[static_cast<size_t>(out_taxa)] = out_taxa;
    int next = out_taxa + 1;
    for (int x = 0; x < out_taxa; ++x) {
        if (up[static_cast<size_t>(x)] < 0) continue;
        for (int y = up[static_cast<size_t>(x)];
             y > 0 && y != out_taxa && number[static_cast<size_t>(y)] < 0;
             y = up[static_cast<size_t>(y)])
            number[static_cast<size_t>(y)] = next++;
    }
    std::vector<int32_t> out(static_cast<size_t>(out_nodes), 0);
    for (int y = 0; y < out_nodes; ++y) {
        const int a = up[static_cast<size_t>(y)];
        if (a < 0 || y == out_taxa) continue;
        const int ny = y < out_taxa ? y : number[static_cast<size_t>(y)];
        if (ny >= 0 && ny < out_nodes)
            out[static_cast<size_t>(ny)] = number[static_cast<size_t>(a)];
    }
    out[static_cast<size_t>(out_taxa)] = next;
    return out;
}

void pack_sector_result_tree(int tree, int collapse) {
    const std::vector<int32_t> t = sector_stored_tree(tree);
    const sector_graft_maps maps{psect_wholetree.data(),
                                 psect_sectonod.data(),
                                 psect_backfrompack.data(),
                                 std::min(psect_realhinod, static_cast<int>(psect_sectonod.size())),
                                 static_cast<int>(psect_backfrompack.size()),
                                 psect_zert_to,
                                 psect_realntax,
                                 psect_realnt};
    const std::vector<int32_t> out = graft_sector_tree(t.data(), nt, maps, collapse);
    msg_put_ints(out.data(), psect_realnodz);
}

bool recursion_spy_tree(const int32_t* tree, std::vector<int32_t>& out) {
    const int levels = recursion_levels();
    if (levels <= 0 || !tree) return false;
    std::vector<int32_t> t(tree, tree + nodz);
    // Outside a search a stored tree is rooted on the level's terminal 0 first, as the graft
    // reads it (a search's trees are).
    if (!doing_a_search) {
        const private_work_arrays arrays;
        reroot_dichotomize_trees(t.data(), static_cast<unsigned>(std::rand()), 1, 1);
    }
    int taxa = nt;
    for (int level = levels - 1; level >= 0; --level) {
        recursion_level_maps r;
        if (!recursion_maps_of_level(level, &r) || r.whole_nodes != 2 * r.packed_taxa - 1 ||
            2 * taxa - 1 > r.whole_nodes)
            return false;
        t = graft_sector_tree(t.data(), taxa, r, 0);
        taxa = r.data_taxa;
    }
    out.swap(t);
    return true;
}

int sector_trees_announced(int n) { return n + 1 + (slave_running_a_sector == 2 && n > 0 ? 1 : 0); }

// The trees of a sector task at quit: count, each tree grafted, and for exclusive sectors the
// flag and the best tree collapsed. n is 0 when the sector was the whole tree.
void pack_sector_trees(int n) {
    int best = -1;
    if (n > 0) {
        prepare_optimization();
        if (slave_running_a_sector == 2) {
            double low = 1e14;
            for (int t = 0; t < n; ++t) {
                const double s = full_tree_score(mem_tree[t]);
                if (s < low) {
                    low = s;
                    best = t;
                }
            }
            if (psect_initial_score < low && send_polytomized_tree_back != 1) best = -1;
        }
        ram_unlock(&opttag);
    }
    msg_put_int(n);
    seed_random();
    const private_work_arrays arrays;
    for (int t = 0; t < n; ++t) pack_sector_result_tree(t, 0);
    if (slave_running_a_sector != 2 || n <= 0) return;
    int flag = best >= 0 ? 1 : 0;
    if (send_polytomized_tree_back == 0) flag = 0;
    if (send_polytomized_tree_back == 1) flag = 1;
    if (flag && best < 0) best = n - 1;
    msg_put_int(flag);
    if (flag) pack_sector_result_tree(best, 1);
}

// The trees of a sector task for a spy: every tree grafted; then (when any) the flag, and in
// exclusive sectors the last tree collapsed.
void pack_sector_spy_trees() {
    int count = change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem;
    if (ram_free_bytes() <= 20ull * static_cast<uint64_t>(psect_realnodz) || ss_recurse_level)
        count = 0;
    msg_put_int(count);
    if (count <= 0) return;
    const private_work_arrays arrays;
    for (int t = 0; t < count; ++t) pack_sector_result_tree(t, 0);
    if (slave_running_a_sector != 2) {
        msg_put_int(0);
        return;
    }
    msg_put_int(1);
    pack_sector_result_tree(count - 1, 1);
}

}  // namespace zem
