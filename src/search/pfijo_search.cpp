// The fixed-pinion search on one tree: cycles that cut the tree into chunks and re-solve each on
// reduced data whose border states are drawn from other nodes (three Wagner trees with TBR,
// fused with the chunk as it was), each cycle followed by TBR and drifting on the whole data,
// the trees found stored as the search goes and fused every few cycles when asked.
#include "search/pfijo.h"

#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "search/fuse.h"
#include "search/perturb.h"
#include "search/ratchet.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sector_chunks.h"
#include "search/sector_maps.h"
#include "search/slave_sectors.h"
#include "search/swappers.h"
#include "search/wagner.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zem {

namespace {

void pfijo_copy(const int32_t* src, int32_t* dst) {
    if (src != dst) std::memcpy(dst, src, sizeof(int32_t) * static_cast<size_t>(hinod));
}

// The perturbed border states: the outer HTU takes the sets of a node near the chunk outside
// its clade, every border HTU those of a node of its own clade, drawn with the constant H.
void pfijo_border_sets(int top, int n) {
    const double h = ratssconcav;
    for (int k = 0; k < n; ++k) {
        const int x = sectonod[k];
        if (x == top) {
            if (top == ntax) {
                copy_node_sets(0, ntax);
                continue;
            }
            const int r = std::rand() % 8;
            int y = top;
            if (r >= 4)
                for (int up = r - 3; up > 0 && anx[y] != ntax; --up) y = anx[y];
            int z = sis[y];
            for (int e = std::rand() % 8 - 3; z >= ntax && e > 0; --e)
                z = std::rand() % 2 ? lef[z] : rig[z];
            copy_node_sets(z, top);
            continue;
        }
        if (x < ntax) continue;
        int len = 0;
        nodlist[len++] = x;
        for (int i = 0; i < len; ++i) {
            const int v = nodlist[i];
            if (v < ntax) continue;
            if (std::rand() % 2) {
                nodlist[len++] = lef[v];
                nodlist[len++] = rig[v];
            } else {
                nodlist[len++] = rig[v];
                nodlist[len++] = lef[v];
            }
        }
        const int r = std::rand() % 100;
        const int i = static_cast<int>(h / (r + 1 + h) * len);
        if (nodlist[i] != x) copy_node_sets(nodlist[i], x);
    }
}

// A seed for a Wagner tree from the generator (0 would mean the clock).
uint32_t pfijo_wagner_seed() {
    const int r = std::rand();
    return static_cast<uint32_t>(r ? r : 1);
}

// The chunk in force as reduced data: three Wagner trees with TBR, fused with the chunk as it
// was; the best (the first of the lowest) becomes the sector tree. Nothing changes when
// interrupted.
void pfijo_resolve_chunk(int32_t* const scratch[8]) {
    double score[8];
    const double s0 = tree_score(sectree, 1);
    for (int j = 1; j <= 3; ++j) {
        wagner_tree(scratch[j], pfijo_wagner_seed());
        if (userstop) return;
        score[j] = tbr_swap(scratch[j], 0, 0);
    }
    if (userstop) return;
    pfijo_copy(sectree, scratch[0]);
    score[0] = s0;
    int count = 4;
    // The generator goes on through the fusing: reseeding it would repeat the draws of the
    // cycle's first chunk for every later one.
    const int kept_skip = skip_seed_nit;
    skip_seed_nit = 1;
    fuse_trees(count, const_cast<anc_vector_rec*>(scratch), 3, 0.0);
    skip_seed_nit = kept_skip;
    for (int t = 4; t < count; ++t) score[t] = tree_score(scratch[t], 1);
    int pick = 0;
    double low = 1e12;
    for (int t = 0; t < count; ++t)
        if (score[t] < low) {
            low = score[t];
            pick = t;
        }
    pfijo_copy(scratch[pick], sectree);
}

}  // namespace

int pfijo_sector(int top, int count) {
    tree_score(anx, 1);
    slave_sector_set_up = sector_chosen_border_data(top, count, pfijo_border_sets);
    return slave_sector_set_up;
}

void pfijo_cycle(int32_t* work) {
    if (maxtrees - trees_in_mem < 8)
        error_printf("Must increase max. trees to %i or more", trees_in_mem + 8);
    int32_t* scratch[8];
    for (int i = 0; i < 8; ++i) scratch[i] = mem_tree[trees_in_mem + i];
    int k = ntax / ratss_chunksize - 2 + std::rand() % 5;
    k = std::max(std::min(k, 32), 3);
    const int t = ntax / k;
    if (t < 10) error_exit("Can't divide tree in chunks of less than 10 nodes");
    int max, min;
    chunk_size_bounds(chunk_variant::fixed_pinion, t, false, &max, &min);
    // The command's own preparation packed the data and laid out the buffers: preparing again
    // would clear the rearrangement counts, the stored trees' check records and the seed the
    // command gives back.
    no_reports_yet = 0;
    pfijo_copy(work, anx);
    tree_score(anx, 1);
    chunk_terminal_counts();
    uint32_t* masks = reinterpret_cast<uint32_t*>(nodzx32bits);
    chunk_division d;
    divide_chunks(masks, d, k, t, max, min, chunk_min_decay(chunk_variant::fixed_pinion), false,
                  nullptr, 0);
    ramwasat = ram_low_mark();
    for (int i = 0; i < d.count; ++i) {
        const int m = list_chunk_as_sector(masks, i, d.root[i], nullptr);
        if (m >= ntax - 1) continue;
        below_was = -1;
        if (!pfijo_sector(d.root[i], m)) continue;
        pfijo_resolve_chunk(scratch);
        restore_after_slave_sector();
        // The chunk's new top node carries the bit of the chunk that encloses it.
        swap_below_was_entry(nodzx32bits);
        pfijo_copy(anx, work);
        if (userstop) break;
    }
}

namespace {

// Fuses the trees this search stored (from t0 on) with work; the trees fusing makes join the
// buffer when they reach the best score. Runs only when they fit in the buffer: otherwise the
// search stops.
void pfijo_autofuse(int32_t* work, int t0, double& best) {
    if (trees_in_mem + ratss_autofuse_fuses > maxtrees) {
        userstop = 2;
        print_newline();
        print_strings("Stopping pinon fijo (increase max. trees to continue)");
        print_newline();
        return;
    }
    char* mark = ram_low_mark();
    const int q = trees_in_mem - t0 + ratss_autofuse_fuses + 1;
    anc_vector_rec* list = ram_low_array<int32_t*>(static_cast<uint64_t>(q));
    list[0] = work;
    for (int i = 1; i < q; ++i) list[i] = mem_tree[t0 + i - 1];
    curalg = ALG_FUSE;
    int count = trees_in_mem - t0 + 1;
    const int before = count;
    const double f = fuse_trees(count, list, ratss_autofuse_fuses, 0.0);
    if (!userstop) {
        if (f <= best) {
            const int first_new = trees_in_mem, added = count - before;
            int pick = -1;
            double low = 1e12;
            for (int j = 0; j < added; ++j) {
                const double s = tree_score(mem_tree[first_new + j], 1);
                if (s < low) {
                    low = s;
                    pick = j;
                }
            }
            if (f < best && pick >= 0) pfijo_copy(mem_tree[first_new + pick], tbuf_ratss);
            for (int j = 0; j < added; ++j)
                store_swapped_tree(mem_tree[first_new + j], trees_in_mem);
            best = f;
        }
        if (overall_bestscore < 0 || overall_bestscore > f) overall_bestscore = f;
    }
    curalg = ALG_PINON;
    ram_release_low(mark);
    if (xreport_status_reps) search_report(-1.0, 1);
}

// A new best score of the search: the go-back tree follows it.
void pfijo_new_best(const int32_t* work, double s, double& best) {
    best = s;
    if (overall_bestscore < 0 || overall_bestscore > s) overall_bestscore = s;
    pfijo_copy(work, tbuf_ratss);
}

}  // namespace

double pfijo_search(int32_t* work, int32_t* slot) {
    const double s0 = suboptimal, r0 = relative_suboptimal;
    int seed = std::rand();
    const int kept_seed = ranseed;
    const int t0 = trees_in_mem;
    pfijo_copy(work, slot);
    pfijo_copy(work, tbuf_ratss);
    double best = 1e13;
    for (int c = 0; c < ratssminsels;) {
        if (maxtrees - 4 == trees_in_mem) {
            print_newline();
            print_formatted("To continue pinon fijo, increase max. trees to %i or more",
                            maxtrees + 4);
            print_newline();
            userstop = 2;
        }
        current_replication = c;
        ranseed = seed;
        seed_random();
        change_trees_in_mem = trees_in_mem;
        pfijo_cycle(work);
        change_trees_in_mem = -1;
        if (userstop) break;
        seed = std::rand();
        tree_score(work, 1);
        double s1 = tbr_swap(work, 0, 0);
        const int p = trees_in_mem;
        store_swapped_tree(work, p);
        // The cycle's own result counts too: a drifting step that ends worse goes back to it,
        // and the best score reported is never above the best tree stored.
        if (s1 <= best) pfijo_new_best(work, s1, best);
        for (int d = 0; d < ratss_driftcycles; ++d) {
            suboptimal = ratss_fitd;
            relative_suboptimal = ratss_rfitd;
            swap_perturb(work, 1, dftshift, 0);
            tree_score(work, 1);
            suboptimal = s0;
            relative_suboptimal = r0;
            const double s = tbr_swap(work, 0, 0);
            if (s <= s1) {
                store_swapped_tree(work, p);
                s1 = s;
            }
            if (s <= best)
                pfijo_new_best(work, s, best);
            else if (ratssgoback)
                pfijo_copy(tbuf_ratss, work);
            if (userstop) break;
        }
        if (userstop) break;
        if (xreport_status_reps && c % xreport_status_reps == 0 &&
            (c != 0 || xreport_status_reps == 1))
            search_report(-1.0, 1);
        ++c;
        if (ratss_autofuse && c % ratss_autofuse == 0) {
            pfijo_autofuse(work, t0, best);
            if (userstop) break;
        }
    }
    if (!ratssgoback) pfijo_copy(slot, work);
    ranseed = kept_seed;
    return best;
}

}  // namespace zem
