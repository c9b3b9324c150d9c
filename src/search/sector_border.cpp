// Border sets of a sector and its reduced data: the sets the outer HTU and the border HTUs
// stand for, the step counters preset with the steps outside the sector, and the re-packing
// into the private sector buffer. The whole tree's down-pass sets stay valid, so a rejected
// sector costs one node and a copy of the counters. No output, no allocation.
#include "search/sector_maps.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/pass_words.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/sector_pack.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

int sector_outside_count = 0, sector_path_count = 0;
int sector_in_place = 0;

namespace {

// The Fitch step of the packed words and of the 16- and 32-bit fields of one row: out from a
// and b. delta goes to the counter of every character whose sets are disjoint (packed fields
// only under implied weighting, where their counters are kept). Returns 1 when out already
// held the result.
int sector_row_step(const uint32_t* a, const uint32_t* b, uint32_t* out, int delta) {
    using namespace pass_words;
    indcc_rec* rec = indcc;
    const bool count_packed = dovodu && delta;
    uint32_t changed = 0;
    auto block = [&]<int K>(int lo, int hi, int first) {
        for (int w = lo; w < hi; ++w, first += 32 / K) {
            uint32_t prelim, uni;
            down_word<K>(a[w], b[w], prelim, uni);
            changed |= prelim ^ out[w];
            out[w] = prelim;
            if (count_packed)
                for (uint32_t m = empty_field_bits<K>(a[w] & b[w]); m; m &= m - 1)
                    rec[first + std::countr_zero(m) / K].steps += delta;
        }
    };
    block.template operator()<2>(0, nc2, 0);
    block.template operator()<4>(nc2, nc4, 16 * nc2);
    block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));

    auto field = [&](int slot, uint32_t x, uint32_t y) {
        const uint32_t i = x & y;
        if (i) return i;
        rec[slot].steps += delta;
        return x | y;
    };
    const int first16 = num_packed_chars;
    for (int i = 0; i < nc16; ++i) {
        const int w = nc8 + i / 2, sh = 16 * (i % 2);
        const uint32_t v =
            field(first16 + i, (a[w] >> sh) & 0xffffu, (b[w] >> sh) & 0xffffu) & 0xffffu;
        const uint32_t now = (out[w] & ~(0xffffu << sh)) | (v << sh);
        changed |= now ^ out[w];
        out[w] = now;
    }
    const int first32 = first16 + nc16 + nc16 % 2;
    for (int j = 0; j < nc32; ++j) {
        const int w = type32shift + j;
        const uint32_t v = field(first32 + j, a[w], b[w]);
        changed |= v ^ out[w];
        out[w] = v;
    }
    return changed == 0;
}

// The Sankoff cost rows and continuous intervals of x (set sx) from those of a (set sa) and of
// b (set 0): one down-pass step, the least cost of each Sankoff character and the gap of each
// continuous one added to its counter when count is set. No allocation.
void sector_unpacked_step(int x, int sx, int a, int sa, int b, bool count) {
    const int nsan = ncsan16 + ncsan32;
    for (int k = 0; k < nsan; ++k) {
        uint32_t set;
        const int32_t mn = sankoff_join(x, k, wkcostmat[a].row[sa][k], sankoff_state_set(a, sa, k),
                                        wkcostmat[b].row[0][k], sankoff_state_set(b, 0, k),
                                        wkcostmat[x].row[sx][k], set);
        put_sankoff_state_set(x, sx, k, set);
        if (count) indcc[sankoff_slot_at(k, belowsan, ncsan16)].steps += mn;
    }
    for (int j = 0; j < num_cont; ++j) {
        uint32_t gap = 0;
        contmat[x].set[sx][j] = continuous_join(contmat[a].set[sa][j], contmat[b].set[0][j], gap);
        if (count) contcodes[j].steps += static_cast<int32_t>(gap);
    }
}

// Set sd of dst takes set ss of src in the Sankoff rows and continuous intervals.
void sector_copy_unpacked(int src, int ss, int dst, int sd) {
    const int nsan = ncsan16 + ncsan32;
    for (int k = 0; k < nsan; ++k) {
        std::memcpy(wkcostmat[dst].row[sd][k], wkcostmat[src].row[ss][k],
                    sizeof(int32_t) * indcc[sankoff_slot_at(k, belowsan, ncsan16)].states);
        put_sankoff_state_set(dst, sd, k, sankoff_state_set(src, ss, k));
    }
    for (int j = 0; j < num_cont; ++j) contmat[dst].set[sd][j] = contmat[src].set[ss][j];
}

inline bool sector_has_unpacked() { return ncsan16 + ncsan32 > 0 || num_cont > 0; }

// The Sankoff and continuous counters before a sector's set-up zeroed them (implied weights).
std::vector<int32_t> sector_saved_unpacked;
bool sector_unpacked_saved = false;

void sector_save_unpacked_counters() {
    sector_saved_unpacked.resize(static_cast<size_t>(totnc - non_sankoff_chars + num_cont));
    size_t i = 0;
    for (int s = non_sankoff_chars; s < totnc; ++s) {
        sector_saved_unpacked[i++] = indcc[s].steps;
        indcc[s].steps = 0;
    }
    for (int j = 0; j < num_cont; ++j) {
        sector_saved_unpacked[i++] = contcodes[j].steps;
        contcodes[j].steps = 0;
    }
    sector_unpacked_saved = true;
}

inline bool sector_group_sets() { return use_matconstraints && (cncpos > 0 || cncneg > 0); }

// Under a tree constraint, the group sizes and the fixed nodes of the whole tree, from which
// the sector's share of the constraint is derived (the group matrices left out).
void sector_whole_tree_constraint() {
    if (!use_treeconstraints) return;
    const int pos = cncpos, neg = cncneg;
    cncpos = cncneg = 0;
    tree_constraint_sizes();
    constraint_tree_states(anx);
    cncpos = pos;
    cncneg = neg;
}

// The group sizes of the sector's own constraint tree, once the sector is extracted.
void sector_own_constraint() {
    if (use_treeconstraints) tree_constraint_sizes();
}

inline int sector_other_child(int parent, int child) {
    return lef[parent] == child ? rig[parent] : lef[parent];
}

inline void sector_copy_row(const uint32_t* src, uint32_t* dst) {
    std::memcpy(dst, src, sizeof(uint32_t) * static_cast<size_t>(char_cells));
}

}  // namespace

void sector_htu_states(int x, int a, int b) {
    sector_row_step(pem[a].set[0], pem[b].set[0], pem[x].set[0], 1);
    if (sector_has_unpacked()) sector_unpacked_step(x, 0, a, 0, b, dovodu != 0);
}

void sector_htu_states_b(int x, int a, int b) {
    sector_row_step(pem[a].set[1], pem[b].set[0], pem[x].set[1], 1);
    if (sector_has_unpacked()) sector_unpacked_step(x, 1, a, 1, b, dovodu != 0);
}

void sector_node_unpacked(int x, int delta) {
    if (sector_has_unpacked()) sector_unpacked_step(x, 0, lef[x], 0, rig[x], delta != 0);
}

void sector_unpacked_recount() {
    if (!sector_has_unpacked()) return;
    if (dovodu) {
        for (int s = non_sankoff_chars; s < totnc; ++s)
            indcc[s].steps = indcc[s].base_steps - indcc[s].min_steps;
        for (int j = 0; j < num_cont; ++j)
            contcodes[j].steps = contcodes[j].base_steps - contcodes[j].min_steps;
    }
    const int n = make_nodlist(nodlist);
    for (int i = n - 1; i >= 0; --i) sector_node_unpacked(nodlist[i], dovodu);
}

void copy_node_sets(int src, int dst) {
    sector_copy_row(pem[src].set[0], pem[dst].set[0]);
    sector_copy_unpacked(src, 0, dst, 0);
    for (int k = 0; k < inappnucs; ++k)
        nuc_copy_complex_arrays(k, nucpem[src].set[0][k], nucpem[dst].set[0][k],
                                nucwkcostmat[src].cost[0][k], nucwkcostmat[dst].cost[0][k]);
}
void copy_sets_down_to_final(int src, int dst) {
    sector_copy_row(pem[src].set[0], pem[dst].set[1]);
    sector_copy_unpacked(src, 0, dst, 1);
}
void copy_sets_final_to_down(int src, int dst) {
    sector_copy_row(pem[src].set[1], pem[dst].set[0]);
    sector_copy_unpacked(src, 1, dst, 0);
}

int sector_node_step_counts(int x, int delta) {
    return sector_row_step(pem[lef[x]].set[0], pem[rig[x]].set[0], pem[x].set[0], delta);
}

void sector_node_walk(int top) {
    // The sector's internal nodes: the top node and, below it, every node not yet a border.
    int32_t* list = nodlist;
    int len = 0;
    list[len++] = top;
    for (int i = 0; i < len; ++i) {
        const int x = list[i];
        if (x < ntax || (x != top && deslist[x] == 2)) continue;
        list[len++] = lef[x];
        list[len++] = rig[x];
    }
    for (int i = len - 1; i >= 0; --i) {
        const int x = list[i];
        if (x >= ntax && (x == top || deslist[x] != 2)) sector_node_step_counts(x, -1);
    }
    for (int p = anx[top]; p >= ntax; p = anx[p]) {
        sector_node_step_counts(p, -1);
        if (p == ntax) break;
    }
}

int sector_outside_lists(int top, int count) {
    int r = 0;
    for (int x = top;; x = anx[x]) {
        rootlist[r++] = x;
        if (x == ntax) break;
    }
    sector_path_count = r;
    int len = 0;
    for (int i = 0; i + 1 < r; ++i) {
        const int s = sector_other_child(rootlist[i + 1], rootlist[i]);
        if (s >= ntax) nodlist[len++] = s;
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int x = waglist[i];
        if (deslist[x] != 2) continue;
        sectonod[n++] = x;
        if (x >= ntax && x != top) nodlist[len++] = x;
    }
    for (int i = 0; i < len; ++i) {
        const int x = nodlist[i];
        if (lef[x] >= ntax) nodlist[len++] = lef[x];
        if (rig[x] >= ntax) nodlist[len++] = rig[x];
    }
    sector_outside_count = len;
    return n;
}

int sector_reduced_data(int top, int count) {
    sector_unpacked_saved = false;
    if (dovodu) {
        int32_t* all = secsch_bupiste_all[0];
        for (int s = 0; s < non_sankoff_chars; ++s) all[s] = indcc[s].steps;
        sector_node_walk(top);
        int32_t* out = secsch_bupiste_out[0];
        const int offset = get_steps_offset();
        for (int s = 0; s < non_sankoff_chars; ++s) {
            out[s] = indcc[s].steps;
            indcc[s].steps += indcc[s].min_steps - indcc[s].base_steps - offset;
        }
    }
    const int n = sector_outside_lists(top, count);
    // Under implied weights the Sankoff and continuous counters gather the steps outside the
    // sector: the subtrees below border HTUs and hanging from the path (their packed sets are
    // left as the last down-pass made them), then the re-rooted path below.
    if (dovodu && sector_has_unpacked()) {
        sector_save_unpacked_counters();
        for (int i = sector_outside_count - 1; i >= 0; --i) {
            const int x = nodlist[i];
            sector_unpacked_step(x, 0, lef[x], 0, rig[x], true);
        }
    }
    // The group matrices count the groups' steps outside the sector; their sets are re-rooted
    // in slot 0 (the whole tree's constraint state is computed afresh after the sector).
    const bool groups = sector_group_sets();
    if (groups) {
        clear_constraint_steps();
        for (int i = sector_outside_count - 1; i >= 0; --i) {
            const int x = nodlist[i];
            constraint_downpass_node(x, lef[x], rig[x], 1);
        }
    }

    // The outer HTU: the sets of the rest of the tree, re-rooted down the path; the path's
    // final slots are scratch.
    copy_sets_down_to_final(0, ntax);
    if (groups) copy_constraint_sets(0, ntax);
    for (int i = sector_path_count - 2; i >= 1; --i) {
        const int p = rootlist[i];
        const int s = sector_other_child(p, rootlist[i - 1]);
        sector_htu_states_b(p, rootlist[i + 1], s);
        if (groups) constraint_downpass_node(p, rootlist[i + 1], s, 1);
    }
    copy_sets_final_to_down(anx[top], top);
    if (groups) copy_constraint_sets(anx[top], top);
    below_was = top;
    // Asymmetric costs: the sector tree keeps the whole tree's root only when the sector is
    // at most half the taxa.
    if ((have_asymmetric || have_asym_nuclei) && n > ntax / 2) {
        restore_sector_counters();
        return 0;
    }
    if (inappnucs > 0) nuc_sector_outside_rows(rootlist, sector_path_count);

    sector_whole_tree_constraint();
    const int whole_nodes = hinod;
    if (pack_sector_data(n)) {
        extract_sector(top, n, whole_nodes);
        sector_own_constraint();
        return 1;
    }
    restore_sector_counters();
    return 0;
}

int sector_in_place_data(int top, int count) {
    sector_in_place = 1;
    const int n = sector_outside_lists(top, count);
    if (dovodu) {
        for (int s = 0; s < totnc; ++s) indcc[s].steps = 0;
        for (int j = 0; j < num_cont; ++j) contcodes[j].steps = 0;
    }
    // The counters gather the steps outside the sector: the subtrees below border HTUs and
    // hanging from the path, then the path re-rooted at the top node.
    const bool groups = sector_group_sets();
    if (groups) clear_constraint_steps();
    for (int i = sector_outside_count - 1; i >= 0; --i) {
        const int x = nodlist[i];
        sector_htu_states(x, lef[x], rig[x]);
        if (groups) constraint_downpass_node(x, lef[x], rig[x], 1);
    }
    copy_node_sets(0, ntax);
    if (groups) copy_constraint_sets(0, ntax);
    for (int i = sector_path_count - 2; i >= 1; --i) {
        const int p = rootlist[i];
        const int s = sector_other_child(p, rootlist[i - 1]);
        sector_htu_states(p, rootlist[i + 1], s);
        if (groups) constraint_downpass_node(p, rootlist[i + 1], s, 1);
    }
    copy_node_sets(anx[top], top);
    if (groups) copy_constraint_sets(anx[top], top);
    below_was = top;
    if ((have_asymmetric || have_asym_nuclei) && n > ntax / 2) return 0;
    if (inappnucs > 0) nuc_sector_outside_rows(rootlist, sector_path_count);
    sector_whole_tree_constraint();
    const int whole_nodes = hinod;
    if (!pack_sector_data(n)) return 0;
    extract_sector(top, n, whole_nodes);
    sector_own_constraint();
    return 1;
}

int sector_chosen_border_data(int top, int count, void (*border_sets)(int top, int n)) {
    sector_in_place = 1;
    const int n = sector_outside_lists(top, count);
    if (dovodu) {
        for (int s = 0; s < totnc; ++s) indcc[s].steps = 0;
        for (int j = 0; j < num_cont; ++j) contcodes[j].steps = 0;
    }
    // Only the group matrices count their steps outside the sector; no other block of the
    // outside is recomputed.
    if (sector_group_sets()) {
        clear_constraint_steps();
        for (int i = sector_outside_count - 1; i >= 0; --i) {
            const int x = nodlist[i];
            constraint_downpass_node(x, lef[x], rig[x], 1);
        }
        copy_constraint_sets(0, ntax);
        for (int i = sector_path_count - 2; i >= 1; --i) {
            const int p = rootlist[i];
            constraint_downpass_node(p, rootlist[i + 1], sector_other_child(p, rootlist[i - 1]),
                                     1);
        }
        copy_constraint_sets(anx[top], top);
    }
    // Complexes: their exact rows first (the whole tree's down-pass and the rest of the tree
    // re-rooted at the top node), which the chosen border sets then replace; as for the other
    // characters, under implied weighting their steps outside the sector are not counted in.
    if (inappnucs > 0) nuc_sector_outside_rows(rootlist, sector_path_count);
    border_sets(top, n);
    below_was = top;
    // Asymmetric costs: the sector tree keeps the whole tree's root only when the sector is
    // at most half the taxa (the border sets are drawn first, so the draws do not depend on it).
    if ((have_asymmetric || have_asym_nuclei) && n > ntax / 2) return 0;
    sector_whole_tree_constraint();
    const int whole_nodes = hinod;
    if (!pack_sector_data(n)) return 0;
    // No tracking chart travels with such a sector.
    const int tracked = is_tracked_sectsch;
    is_tracked_sectsch = 0;
    set_tracking_buffers_for_slaves = 0;
    extract_sector(top, n, whole_nodes);
    is_tracked_sectsch = tracked;
    sector_own_constraint();
    return 1;
}

void sector_constraints_again() {
    if (!use_constraints) return;
    anc_to_lrs(anx);
    tree_constraint_sizes();
    constraint_tree_states(anx);
}

void restore_sector_counters() {
    if (!dovodu || !secsch_bupiste_all) return;
    const int32_t* all = secsch_bupiste_all[0];
    for (int s = 0; s < non_sankoff_chars; ++s) indcc[s].steps = all[s];
    if (!sector_unpacked_saved) return;
    size_t i = 0;
    for (int s = non_sankoff_chars; s < totnc; ++s) indcc[s].steps = sector_saved_unpacked[i++];
    for (int j = 0; j < num_cont; ++j) contcodes[j].steps = sector_saved_unpacked[i++];
}

}  // namespace zem
