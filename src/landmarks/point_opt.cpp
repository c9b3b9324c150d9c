// The serial optimization of one landmark point on a tree: Sankoff passes over a grid of
// candidate positions (plain, with terminal candidates, or skipping far cells), shaken and
// nested grids, and the landmark generator. The tree's working form must be built.
#include "data/data.h"
#include "interp/errors.h"
#include "landmarks/landmarks.h"
#include "landmarks/point_passes.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <ctime>
#include <vector>

namespace zem {

// Finds positions for the internal nodes of a tree at one landmark point and returns the weighted
// length. lm_optimize_point settles the trivial cases, picks the kind of pass and hands an
// lm_serial_run to the shared driver for shaken and nested grids, which calls back for costs,
// passes, lengths and the best positions. A grid pass goes down the tree collecting costs and then
// up choosing a candidate per node, after which the root copies one of its children. Step sizes,
// settings and work arrays are globals, so changes made for one point are put back before
// returning.
int shake_grid = 0, numsankiters = 1, iterate_landmarks = 1;
double sankiters_window = 1.0, min_coord_shif = 0.0;
int showing_multi_points = 0, avoid_all_wt_factors = 0;
uint32_t landrandseed = 1;
static uint32_t* thread_ranseed_list = nullptr;
static int thread_seeds = 0;
static land_point_rec* curland = nullptr;

void lm_alloc_thread_seeds(int n);
// Gives each of n threads its own generator state, starting at 1. The static vector owns the
// storage, and a later call may move it, so pointers into the old list must not be kept. With n of
// zero or less, each index falls back to the shared seed.
void lm_alloc_thread_seeds(int n) {
    static std::vector<uint32_t> seeds;
    seeds.assign(static_cast<size_t>(n > 0 ? n : 0), 1u);
    thread_ranseed_list = seeds.data();
    thread_seeds = n;
}

// An index outside the thread list seeds the shared generator. A base seed of 0 means the clock;
// any other value makes runs repeatable, and gives threads seeded from it the same starting state.
void lm_seed_random(int i) {
    uint32_t seed = base_landrandseed ? static_cast<uint32_t>(base_landrandseed)
                                      : static_cast<uint32_t>(std::time(nullptr));
    if (i < 0 || i >= thread_seeds)
        landrandseed = seed;
    else
        thread_ranseed_list[i] = seed;
}

int lm_random(int i) {
    uint32_t& s = i < 0 || i >= thread_seeds ? landrandseed : thread_ranseed_list[i];
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Starting from 1 the
    // state becomes 1103527590, and its bits 16 to 30 give 16838. Results lie between 0 and 32767.
    s = s * 1103515245u + 12345u;
    return static_cast<int>((s >> 16) & 0x7FFF);
}

double lm_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
    double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The third coordinate is replaced by 0 unless the record has three dimensions, so its stored
// value has no effect on flat data.
static double lm_pos_distance(const land_point_rec* r, const double* a, const double* b) {
    return lm_distance_3d(a[0], a[1], r->dims == 3 ? a[2] : 0, b[0], b[1], r->dims == 3 ? b[2] : 0);
}

void lm_require_basal_dichotomy() {
    // lm_root_rule and the length function look at the first child of the root and its sister
    // only; a third child would be left out of both.
    if (nodfork[nt] > 2) error_exit("To optimize landmarks, trees must have a basal dichotomy");
}

// The internal nodes of the tree: nodlist holds them, root first.
static int lm_inner_count(const int32_t* tree) {
    int n = 0;
    // tree[nt] is not an ancestor but the end of the node numbers in use, so the root is counted
    // without a test. For other nodes, 0 means not in the tree.
    for (int i = nt; i < tree[nt]; ++i)
        if (i == nt || tree[i]) ++n;
    return n;
}

// Adds the distances along the branches from the positions stored in the record. Terminals that
// are absent or have missing data add nothing. It needs lef and sis for the root as well as the
// ancestor list.
double lm_tree_length_of_point(const int32_t* tree, const land_point_rec* r) {
    double len = 0;
    int top = tree[nt];
    for (int n = 0; n < top; ++n) {
        if (n == nt) continue;
        int a = tree[n];
        if (n < nt && (a == 0 || r->pos[n][0] < LM_MISSING_BELOW)) continue;
        if (n >= nt && a == 0) continue;
        // Branches that reach the root are left out here, because the root is no real point on the
        // tree. The two together are one branch, added after the loop as the distance between the
        // root's children: at 0 and 3 on one axis they add 3, once.
        if (a == nt) continue;
        len += lm_pos_distance(r, r->pos[n], r->pos[a]);
    }
    int c = lef[nt];
    int s = c >= 0 ? sis[c] : -1;
    if (c >= 0 && s >= 0 && r->pos[c][0] >= LM_MISSING_BELOW && r->pos[s][0] >= LM_MISSING_BELOW)
        len += lm_pos_distance(r, r->pos[c], r->pos[s]);
    return len;
}

// --- The grid passes ---------------------------------------------------------------------

// The children of a node, first child and its sisters: the tree may have polytomies.
static auto lm_kids = [](int n, auto f) {
    for (int c = lef[n]; c >= 0; c = sis[c]) f(c);
};

// The record's pointer is copied into the closure, so the record must outlive it.
static auto lm_candidate(const land_point_rec* r) {
    return [r](int k, double out[3]) { lm_candidate_coords(r, k, out); };
}

static lm_pass::frame lm_frame(const int32_t* tree, const land_point_rec* r, int inner) {
    return {tree, r, nodlist, inner, nt, nodz, clademaxs, optcelllist, optisinanc, endcellcosts};
}

// Picks one of the ties in optcelllist: the ambiguity rules of the point's character, then
// the landmark generator.
static auto lm_pick(const lm_pass::frame& f) {
    // Without a table of ambiguity rules, the rules count as 0. The frame is captured by reference
    // below, so it has to stay alive as long as the returned function.
    const int rules = usambchoice ? usambchoice[f.r->charnum] : 0;
    return [&f, rules](int count, const double(*coords)[3]) {
        return lm_pass::pick_tie(f, count, rules, -1, coords, lm_candidate(f.r));
    };
}

enum class lm_down_kind { plain, terms, skip };

// The root lies on the basal branch: it takes the position of one of its two children.
static void lm_root_rule(land_point_rec* r) {
    int c = lef[nt];
    if (c < 0) return;
    int s = sis[c];
    int cand = c;
    // Of two children with an internal first one, the lower number is taken, which prefers a
    // terminal, as terminals are numbered below nt. With nt 10 and children 12 and 3 the root
    // takes 3; if terminal 3 is missing, the next line switches to 12.
    if (c >= nt && s >= 0) cand = c < s ? c : s;
    if (cand < nt && r->pos[cand][0] < LM_MISSING_BELOW && s >= 0) cand = c > s ? c : s;
    for (int a = 0; a < 3; ++a) r->pos[nt][a] = r->pos[cand][a];
}

// Turns the candidate index chosen for each node into coordinates. The root rule must come last:
// it replaces the root's own choice and reads the children's final positions.
static void lm_set_node_positions(int inner, land_point_rec* r) {
    for (int i = 0; i < inner; ++i) {
        int n = nodlist[i];
        lm_candidate_coords(r, optisinanc[n - nt], r->pos[n]);
    }
    lm_root_rule(r);
}

// One complete pass over the candidates in the record. r->costs must already hold the distances
// for the present grid, as both directions read it. Plain and terms run the same code here; skip
// also needs the cell boxes, and they must be ready before the pass down.
static void lm_grid_pass(const int32_t* tree, land_point_rec* r, int inner, lm_down_kind kind) {
    const lm_pass::frame f = lm_frame(tree, r, inner);
    const bool skip = kind == lm_down_kind::skip;
    if (skip) {
        const double shif[3] = {xshif, yshif, zshif};
        lm_pass::cell_boxes(f, shif, lm_kids);
    }
    double** costs = r->costs;
    lm_pass::grid_down(f, lm_candidate_count(r), gsank, costs, skip, lm_kids, lm_candidate(r));
    lm_pass::up_pass(f, lm_candidate_count(r), gsank, nullptr, lm_pick(f),
                     [costs](int, int k, int, int p) { return costs[p][k]; });
    lm_set_node_positions(inner, r);
}

// Like the grid pass, but each node has a small grid of its own in ltmpgrid, with count positions.
// Distances are therefore computed from coordinates rather than looked up in the candidate matrix.
static void lm_nest_sankoff(const int32_t* tree, land_point_rec* r, int inner, int count) {
    // nodlist starts at the root, so going backwards has the rows of the children finished before
    // a parent reads them.
    for (int i = inner - 1; i >= 0; --i) {
        int n = nodlist[i];
        double* row = ltmpsank[n - nt];
        const double(*g)[3] = ltmpgrid[n - nt];
        double least = LM_INFINITY;
        for (int k = 0; k < count; ++k) {
            double cost = 0;
            for (int c = lef[n]; c >= 0; c = sis[c]) {
                if (c < nt) {
                    // A terminal with missing data puts no cost on any candidate and so does not
                    // influence the choice.
                    if (r->pos[c][0] >= LM_MISSING_BELOW)
                        cost += lm_pos_distance(r, g[k], r->pos[c]);
                    continue;
                }
                const double* crow = ltmpsank[c - nt];
                const double(*cg)[3] = ltmpgrid[c - nt];
                cost += lm_pass::nested_join(crow, g[k], cg, count, r->dims == 3);
            }
            row[k] = cost;
            if (cost < least) least = cost;
        }
        // Rows keep the excess over their cheapest candidate: 7, 5, 9 becomes 2, 0, 4. The
        // differences within the row are unchanged, and sums do not grow toward the root.
        for (int k = 0; k < count; ++k) row[k] -= least;
    }
    const lm_pass::frame f = lm_frame(tree, r, inner);
    lm_pass::up_pass(f, count, ltmpsank, const_cast<const double(*const*)[3]>(ltmpgrid), lm_pick(f),
                     [r](int n, int k, int a, int p) {
                         return lm_pos_distance(r, ltmpgrid[n - nt][k], ltmpgrid[a - nt][p]);
                     });
    for (int i = 0; i < inner; ++i) {
        int n = nodlist[i];
        const double* g = ltmpgrid[n - nt][optisinanc[n - nt]];
        r->pos[n][0] = g[0], r->pos[n][1] = g[1], r->pos[n][2] = g[2];
    }
    lm_root_rule(r);
}

static void lm_copy_to_inner(land_point_rec* r, const double* p) {
    for (int n = nt; n < nodz; ++n)
        for (int a = 0; a < 3; ++a) r->pos[n][a] = p[a];
}

static void lm_mark_inner_missing(land_point_rec* r) {
    // Setting the first coordinate is enough, since tests for missing positions read that one
    // only.
    for (int n = nt; n < nodz; ++n) r->pos[n][0] = LM_MISSING;
}

// The point's factor, weight and user weight, as the callers want them.
static double lm_multiplier(const land_point_rec* r) {
    // The order of these tests matters: showing several points uses the bare factor even when the
    // weights are switched off. Otherwise factor, character weight and user weight are multiplied,
    // so 0.5, 2 and 3 give 3. A negative user weight means none was given.
    if (showing_multi_points) return r->factor;
    if (dovodu || avoid_all_wt_factors) return 1.0;
    double m = r->factor * static_cast<double>(charcodes[r->charnum].weight);
    int gp = landstartpoint && r->conf < landnc ? landstartpoint[r->conf] + r->point : -1;
    if (gp >= 0 && landuserwts && landuserwts[gp] >= 0) m *= landuserwts[gp];
    return m;
}

// The serial point's run for the shaken and nested grids: the cells in xshif, yshif and zshif,
// the best positions kept in bestartpoints.
struct lm_serial_run {
    const int32_t* tree;
    land_point_rec* r;
    int inner;
    lm_down_kind kind;
    void fill_costs() { lm_fill_candidate_costs(r); }
    void grid_pass() { lm_grid_pass(tree, r, inner, kind); }
    double length() {
        // Shaken and nested attempts are compared by the same measure that the final result uses,
        // with the iterative pass included when it is on.
        return iterate_landmarks ? lm_iterate_fermat(tree, r) : lm_tree_length_of_point(tree, r);
    }
    bool store_best() {
        // All internal slots are copied, whether or not the tree uses them, so storing and
        // restoring need no node list. bestartpoints starts at 0 for node nt.
        for (int n = nt; n < nodz; ++n)
            for (int a = 0; a < 3; ++a) bestartpoints[n - nt][a] = r->pos[n][a];
        return true;
    }
    bool restore_best() {
        for (int n = nt; n < nodz; ++n)
            for (int a = 0; a < 3; ++a) r->pos[n][a] = bestartpoints[n - nt][a];
        return true;
    }
    void nest_pass() {
        const lm_pass::frame f = lm_frame(tree, r, inner);
        const double shif[3] = {xshif, yshif, zshif};
        // nest_grid fills ltmpgrid around the present positions and returns the number of
        // candidates; being an argument, it runs before the pass that reads the grid.
        lm_nest_sankoff(tree, r, inner, lm_pass::nest_grid(f, ltmpgrid, shif));
    }
};

double lm_optimize_point(const int32_t* tree, land_point_rec* r) {
    // A minimum this high together with a maximum this low is an empty range: there are no data to
    // place, so the nodes are marked missing at no cost.
    if (r->xmin > 1e7 && r->xmax < -1e7) {
        lm_mark_inner_missing(r);
        return 0;
    }
    // With no distance between the observed positions, one usable terminal serves for all internal
    // nodes and the length is 0. If there is none, the nodes are marked missing.
    if (r->maxdist == 0) {
        int t = nt - 1;
        while (t >= 0 && !(taxact[t] && r->pos[t][0] >= LM_MISSING_BELOW)) --t;
        if (t >= 0)
            lm_copy_to_inner(r, r->pos[t]);
        else
            lm_mark_inner_missing(r);
        return 0;
    }
    curland = r;
    double mult = lm_multiplier(r);
    // A zero weight makes the length irrelevant, but the nodes still receive a real position where
    // a terminal has one.
    if (mult == 0) {
        int t = 0;
        while (t < nt && r->pos[t][0] < LM_MISSING_BELOW) ++t;
        if (t < nt) lm_copy_to_inner(r, r->pos[t]);
        return 0;
    }
    // Both counts may be set to zero below for this call alone. The exits after this line have to
    // restore them, or the user's settings would be lost.
    int keep_shake = shake_grid, keep_nest = numsankiters;
    lm_down_kind kind = add_termpoints || use_terms_only ? lm_down_kind::terms
                        : skip_sankoff_cells             ? lm_down_kind::skip
                                                         : lm_down_kind::plain;
    if (kind == lm_down_kind::terms && use_terms_only) shake_grid = numsankiters = 0;
    lm_set_fermat_for(r);
    double** own_costs = r->costs;
    // In low-memory mode the record borrows a common matrix; its own pointer is kept and put back
    // before returning.
    if (use_low_mem_opt) r->costs = gtcosts;
    int inner = lm_inner_count(tree);
    // Width of one grid step on each axis: a range of 10 with 6 cells per axis has divcells 5 and
    // a step of 2. The local copies remain as the unshaken steps, while xshif, yshif and zshif can
    // change during the passes.
    double bx = (r->xmax - r->xmin) / divcells, by = (r->ymax - r->ymin) / divcells,
           bz = r->dims == 3 ? (r->zmax - r->zmin) / divcells : 0.0;
    xshif = bx, yshif = by, zshif = bz;
    double length;
    bool degenerate = false;
    if (min_coord_shif > 0) {
        double range =
            std::fmax(r->xmax - r->xmin, std::fmax(r->ymax - r->ymin, r->zmax - r->zmin));
        // Taken when the widest axis spans less than half of min_coord_shif: with 0.01, a range of
        // 0.004 gives 0.4 and qualifies. The grid search is then replaced by copying the first
        // usable terminal of the tree.
        if (range / min_coord_shif < 0.5) {
            int t = 0;
            while (t < nt && !(tree[t] && r->pos[t][0] >= LM_MISSING_BELOW)) ++t;
            if (t >= nt) {
                shake_grid = keep_shake, numsankiters = keep_nest;
                r->costs = use_low_mem_opt ? own_costs : r->costs;
                return 0;
            }
            for (int i = 0; i < inner; ++i)
                for (int a = 0; a < 3; ++a) r->pos[nodlist[i]][a] = r->pos[t][a];
            degenerate = true;
        }
    }
    if (!degenerate) {
        lm_serial_run run{tree, r, inner, kind};
        const double base[3] = {bx, by, bz};
        lm_pass::shaken_and_nested(run, shake_grid, numsankiters, r->dims, -1, base,
                                   {xshif, yshif, zshif}, sankiters_window, divcells,
                                   min_coord_shif);
    }
    // Measured again on the positions finally kept, which also covers the degenerate case, where
    // the driver has not run.
    length = iterate_landmarks ? lm_iterate_fermat(tree, r) : lm_tree_length_of_point(tree, r);
    // Low-memory runs are exempt because they wrote to the borrowed matrix and not to the record's
    // own.
    if (!degenerate && shake_grid > 0 && !use_low_mem_opt) {
        // The shaken grids wrote their distances into the record's own matrix, which the next
        // call without shaking reads as the frame's grid: it gets the frame's distances back.
        const double keep[3] = {xshif, yshif, zshif};
        xshif = bx, yshif = by, zshif = bz;
        lm_fill_candidate_costs(r);
        xshif = keep[0], yshif = keep[1], zshif = keep[2];
    }
    shake_grid = keep_shake, numsankiters = keep_nest;
    if (use_low_mem_opt) r->costs = own_costs;
    return length * mult;
}

}  // namespace zem
