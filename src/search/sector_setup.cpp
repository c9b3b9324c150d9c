// Sector set-up, random selection and re-insertion: the random choice of a clade reduced to a
// sector of a given number of terminals, the set-up that turns it into reduced data, putting the
// analysed sector tree back into the whole tree, and bringing the whole tree's down-pass sets and
// counters up to date from the sector's nodes alone. No output, no allocation.
#include "search/sector_maps.h"

#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "search/sector_recursion.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstdlib>
#include <vector>

namespace zem {

uint8_t* nodwaselected = nullptr;
char* ramwasat = nullptr;
int sector_user_flag = 0;
#ifdef ZEM_SECTOR_CHECKS
int sector_debug_checks = 1;
#else
int sector_debug_checks = 0;
#endif

namespace {

// The terminals below every node of the working tree (lef/rig built), into cladsz; nodlist
// gets the internal nodes in level order.
void sector_clade_sizes() {
    for (int t = 0; t < ntax; ++t) cladsz[t] = 1;
    const int n = make_nodlist(nodlist);
    for (int i = n - 1; i >= 0; --i) {
        const int v = nodlist[i];
        cladsz[v] = cladsz[lef[v]] + cladsz[rig[v]];
    }
}

}  // namespace

int sector_clade_list(int top) {
    int len = 0;
    waglist[len++] = top;
    for (int i = 0; i < len; ++i) {
        const int x = waglist[i];
        deslist[x] = 0;
        if (x < ntax) continue;
        if (std::rand() % 2) {
            waglist[len++] = lef[x];
            waglist[len++] = rig[x];
        } else {
            waglist[len++] = rig[x];
            waglist[len++] = lef[x];
        }
    }
    return len;
}

void sector_mark_clade(int x, int mark) {
    int32_t* list = tmptbuf;
    int len = 0;
    list[len++] = x;
    for (int i = 0; i < len; ++i) {
        const int v = list[i];
        deslist[v] = mark;
        if (v >= ntax) {
            list[len++] = lef[v];
            list[len++] = rig[v];
        }
    }
}

namespace {

// Per packed weighting set: the whole tree's homoplasy when the sector was set up.
std::vector<double> sector_whole_set_h;

bool sector_weight_sets() { return xdovodu_numpacksets > 0 && xdovodu_stat && dovodu; }

// The whole tree's homoplasy of every weighting set, from the counters as they stand (they
// describe the whole tree when a sector is set up).
void sector_keep_set_totals() {
    for (int s = 0; s < xdovodu_numpacksets; ++s)
        xdovodu_setlist[s].base_sector = xdovodu_setlist[s].sector_keep;
    implied_fit();
    sector_whole_set_h.resize(static_cast<size_t>(xdovodu_numpacksets));
    for (int s = 0; s < xdovodu_numpacksets; ++s)
        sector_whole_set_h[static_cast<size_t>(s)] = xdovodu_setlist[s].h;
}

// With the reduced data in force: the members' steps outside the sector leave their counters'
// base and go to their set's reduced-data value, which then holds the set's homoplasy outside
// the sector, so that the sector tree's set fits are the whole tree's.
void sector_set_totals() {
    for (int s = 0; s < xdovodu_numpacksets; ++s) xdovodu_setlist[s].base_sector = 0;
    for (int s = 0; s < totnc; ++s)
        if (xiw_member(indcc[s].set_code)) indcc[s].base_steps = 0;
    for (int j = 0; j < num_cont; ++j)
        if (xiw_member(contcodes[j].set_code)) contcodes[j].base_steps = 0;
    tree_score(sectree, 1);
    for (int s = 0; s < xdovodu_numpacksets; ++s)
        xdovodu_setlist[s].base_sector =
            sector_whole_set_h[static_cast<size_t>(s)] - xdovodu_setlist[s].h;
}

// The complexes' steps outside the sector (the whole tree's lengths, kept by the set-up, less
// the sector tree's) become their internal steps, so that the sector tree's fits of complexes
// are the whole tree's; the weighting sets' totals follow, with the complexes' homoplasy then
// the same on both sides.
void sector_nuc_outside_steps(bool sets) {
    nuc_sector_hold_steps();
    tree_score(sectree, 1);
    nuc_sector_outside_steps();
    if (sets) sector_set_totals();
}

}  // namespace

double sector_whole_set_homoplasy(int s) {
    return s >= 0 && s < static_cast<int>(sector_whole_set_h.size())
               ? sector_whole_set_h[static_cast<size_t>(s)]
               : 0.0;
}

int setup_sector(int top, int count) {
    if (ssgotocomb && ssgotocomb < ssgotodrift) ssgotodrift = ssgotocomb;
    sector_on_whole_tree = 0;
    const bool sets = sector_weight_sets();
    if (sets) sector_keep_set_totals();
    // Auto-weighted optimization and landmarks: no reduced data, the whole tree is searched.
    if (doautowt || actlandnc) {
        sector_user_flag = 0;
        return sector_hard_constraints(top, count);
    }
    sector_in_place = 0;
    // Under implied weighting the complexes' lengths come from a whole scoring after the
    // sector, so their sectors are built in place.
    const bool nuc_fits = inappnucs > 0 && dovodu;
    const int r = expected_ntax <= sectsch_priv_bufsize && use_sectsch_priv_buf && !nuc_fits
                      ? sector_reduced_data(top, count)
                      : sector_in_place_data(top, count);
    if (r && nuc_fits) sector_nuc_outside_steps(sets && !sector_user_flag);
    else if (r && sets && !sector_user_flag) sector_set_totals();
    sector_user_flag = 0;
    return r;
}

int select_random_sector(int size) {
    anc_to_lrs(anx);
    sector_clade_sizes();
    const int m = size * 80 / 100;
    const int root = ntax;
    int top = root;
    if (!have_asymmetric && !have_asym_nuclei) {
        top = std::rand() % hinod;
        while (top != root && cladsz[top] < m) top = anx[top];
        if (top != root && nodwaselected[top]) {
            const int r = std::rand();
            for (int k = r % 15 + 1; k > 0 && top != root; --k) top = anx[top];
        }
    }
    if (top == root) top = sis[0];
    if (cladsz[top] >= m && cladsz[top] < size) nodwaselected[top] = 1;

    const int len = sector_clade_list(top);
    for (int i = 0; i < len; ++i)
        if (waglist[i] < ntax) deslist[waglist[i]] = 2;
    int c = cladsz[top] + 1;
    if (c > size) {
        int32_t* order = reoplist;
        const int seed = ranseed;
        ranseed = -1;
        random_order_masked(len, order, -1, nullptr);
        ranseed = seed;
        for (int k = 0; k < len && c > size; ++k) {
            const int x = waglist[order[k]];
            if (x < ntax || x == top || deslist[x] != 0) continue;
            if (c - cladsz[x] + 1 < m) continue;
            const int drop = cladsz[x] - 1;
            sector_mark_clade(x, 1);
            for (int a = anx[x];; a = anx[a]) {
                deslist[a] = 1;
                cladsz[a] -= drop;
                if (a == top) break;
            }
            deslist[x] = 2;
            c -= drop;
        }
        deslist[top] = 2;
        bool merged = true;
        while (c > size && merged) {
            merged = false;
            for (int k = 0; k < len && c > size; ++k) {
                const int x = waglist[order[k]];
                if (x < ntax || x == top || deslist[x] == 2) continue;
                if (deslist[lef[x]] != 2 || deslist[rig[x]] != 2) continue;
                deslist[x] = 2;
                deslist[lef[x]] = deslist[rig[x]] = 1;
                --c;
                merged = true;
            }
        }
    }
    deslist[top] = 2;
    expected_ntax = c;
    return setup_sector(top, len);
}

void reinsert_sector(int from_recursion) {
    // After a recursion the whole data are packed again; the sector's size is the level's.
    const int n = from_recursion ? recursion_sector_ntax : ntax;
    const int nodes = 2 * n - 1;
    nuc_sector_restore_steps();
    for (int s = 0; s < xdovodu_numpacksets; ++s)
        xdovodu_setlist[s].base_sector = xdovodu_setlist[s].sector_keep;
    if (sector_on_whole_tree) {
        sector_hard_reinsert();
        sector_constraints_again();
        return;
    }
    save_packed_state(1);
    ram_release_low(ramwasat);
    for (int i = 0; i < hinod; ++i) anx[i] = wholetree[i];
    for (int t = 0; t < ntax; ++t) tnodsize[t] = 1;
    for (int i = 1; i < nodes; ++i) {
        if (i == n) continue;
        const int a = sectree[i];
        anx[sectonod[i]] = a == n ? zert_to : sectonod[a];
    }
    sector_constraints_again();
}

void reinsert_sector_counts(int n) {
    if (dovodu) {
        const int32_t* out = secsch_bupiste_out[0];
        for (int s = 0; s < non_sankoff_chars; ++s) indcc[s].steps = out[s];
    }
    anc_to_lrs(anx);
    const int len = make_nodlist(nodlist);
    for (int i = 0; i < hinod; ++i) nodtosect[i] = 0;
    for (int i = n + 1; i <= 2 * n - 2; ++i) nodtosect[sectonod[i]] = 1;
    nodtosect[below_was] = 1;
    for (int i = len - 1; i >= 0; --i) {
        const int x = nodlist[i];
        if (nodtosect[x]) sector_node_step_counts(x, 1);
    }
    int unchanged = 0;
    for (int a = zert_to; a >= ntax; a = anx[a]) {
        if (sector_node_step_counts(a, 1) && !dovodu && ++unchanged == 2) break;
        if (a == ntax) break;
    }
    // Sankoff rows and continuous intervals: every internal node afresh (and their counters
    // under implied weights), so that the next sector's border sets are the whole tree's.
    sector_unpacked_recount();
}

int below_was_replacement() {
    if (anx[below_was] == zert_to) return below_was;
    int match = -1;
    for (int i = 0; i < hinod; ++i) {
        if (anx[i] != zert_to) continue;
        if (i == 0) {
            match = 0;
            continue;
        }
        match = i;
        break;
    }
    return match < 0 ? 0 : match;
}

int swap_below_was_entry(int32_t* values) {
    const int match = below_was_replacement();
    if (match == below_was) return match;
    const int32_t v = values[below_was];
    values[below_was] = values[match];
    values[match] = v;
    return match;
}

}  // namespace zem
