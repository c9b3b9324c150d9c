// The optimization of one landmark point on a search tree (packed taxa, root ntax, every
// internal node with two children that are each other's sisters): the grid passes, shaken and
// nested grids and the Fermat iteration, run either serially or by one worker on its own
// buffers, cell sizes, Fermat scale and random seed. No allocation while a point runs.
#include "data/data.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "landmarks/point_passes.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zem {

// Places the internal nodes of a tree for one landmark point and returns the length.
// lm_search_optimize_point and lm_thread_optimize_point both enter sch_optimize, which picks the
// buffers, sets cell sizes and lets the shaken and nested passes choose a grid candidate per node;
// the choices become coordinates in r->pos, which the Fermat iteration can then move in place
// before the length is summed. Buffers must have been allocated for at least as many candidates as
// a point can have. Workers share landnodlist, lef, rig and sis, which must stay unchanged while
// they run.
lm_sch_bufs sch_serial_bufs{};
lm_sch_bufs* sch_thread_bufs = nullptr;
int sch_threads = 0;
int32_t* landnodlist = nullptr;
int num_termpoints = 0;
int sch_sankdown = 0;
double* thread_fermat_scale = nullptr;

double lm_distance_2d(double x1, double y1, double x2, double y2) {
    double dx = x1 - x2, dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

void lm_sch_alloc_bufs(lm_sch_bufs& b, int K) {
    const int inner = hinod - ntax + 1;
    b = lm_sch_bufs{};
    b.tmpcellcosts = ram_low_array<int32_t>(static_cast<uint64_t>(K));
    b.optcelllist = ram_low_array<int32_t>(static_cast<uint64_t>(K));
    b.endcellcosts = ram_low_array<double>(static_cast<uint64_t>(K));
    b.optisinanc = ram_low_array_zero<int32_t>(static_cast<uint64_t>(inner));
    b.bestartpoints =
        reinterpret_cast<double(*)[3]>(ram_low_array<double>(3 * static_cast<uint64_t>(inner)));
    b.ltmpgrid = reinterpret_cast<double(**)[3]>(
        ram_alloc_rows(inner, K, static_cast<int32_t>(sizeof(double[3]))));
    b.ltmpsank = reinterpret_cast<double**>(ram_alloc_rows(inner, K, sizeof(double)));
    b.gsank = reinterpret_cast<double**>(ram_alloc_rows(inner, K, sizeof(double)));
    b.ischgd = ram_low_array<uint8_t>(static_cast<uint64_t>(hinod) + 1);
    // Two children times three axes, one row of K values each: sch_nest_sankoff splits it by its
    // own count, which must not exceed K.
    b.nest_xyz = ram_low_array_zero<double>(6 * static_cast<uint64_t>(K));
    if (skip_sankoff_cells)
        b.clademaxs = ram_low_array_zero<lm_cell_box>(static_cast<uint64_t>(hinod) + 1);
    if (use_low_mem_opt) b.gtcosts = reinterpret_cast<double**>(ram_alloc_rows(K, K, sizeof(double)));
}

int lm_sch_candidates(const land_point_rec* r) {
    if (use_terms_only) return num_termpoints;
    return r->cells + num_termpoints * add_termpoints;
}

// Grid cells at the frame's minimum plus index times cell size (x fastest); beyond them the
// point of data taxon (index - cells).
void lm_sch_candidate(const land_point_rec* r, const lm_sch_bufs& b, int k, double out[3]) {
    if (k >= r->cells) {
        const land_conf_rec& c = land_matrix[k - r->cells][r->conf];
        if (!c.points) {
            out[0] = out[1] = out[2] = LM_MISSING;
            return;
        }
        const double* p = c.points[r->point];
        out[0] = p[0], out[1] = p[1], out[2] = r->dims == 2 ? 0.0 : p[2];
        return;
    }
    const int l = landcells;
    // With landcells 6 in 3-D, k = 50 gives index 2 in x (50 % 6), 2 in y (14 / 6) and 1 in z (50
    // / 36).
    out[0] = (k % l) * b.xshif + r->xmin;
    if (r->dims == 2) {
        out[1] = (k / l) * b.yshif + r->ymin;
        out[2] = 0.0;
    } else {
        out[1] = ((k % (l * l)) / l) * b.yshif + r->ymin;
        out[2] = (k / (l * l)) * b.zshif + r->zmin;
    }
}

// The candidates depend on the cell sizes in b, so the matrix has to be filled again whenever
// these change. Each pair is worked out once and stored both ways.
void lm_sch_fill_costs(const land_point_rec* r, const lm_sch_bufs& b, double** m) {
    const int k = lm_sch_candidates(r);
    const bool three = r->dims == 3;
    for (int i = 0; i < k; ++i) {
        double a[3];
        lm_sch_candidate(r, b, i, a);
        m[i][i] = 0.0;
        for (int j = 0; j < i; ++j) {
            double c[3];
            lm_sch_candidate(r, b, j, c);
            double d;
            // No distance is negative, so -1 marks a pair with a missing candidate. The diagonal
            // stays 0 even for a missing one.
            if (a[0] < LM_MISSING_BELOW || c[0] < LM_MISSING_BELOW)
                d = -1.0;
            else if (a[0] == c[0] && a[1] == c[1] && a[2] == c[2])
                d = 0.0;
            else
                d = lm_distance_3d(a[0], a[1], three ? a[2] : 0, c[0], c[1], three ? c[2] : 0);
            m[i][j] = m[j][i] = d;
        }
    }
}

namespace {

// One point's run: the tree, the record, the buffers of thread t (-1 the serial set), the
// internal-node count and the candidate matrix in use.
struct sch_run {
    const int32_t* tree;
    land_point_rec* r;
    lm_sch_bufs* b;
    int t;
    int inner;
    int kc;
    double** costs;
    // "lookahead" (serial runs only): per internal node its candidates in order of cost.
    int32_t** order;
};

bool sch_missing(const land_point_rec* r, int n) { return r->pos[n][0] < LM_MISSING_BELOW; }

// The least crow[j] + |g - grid point j| over the child's nested grid (by axis in x, y, z);
// false when some squared distance exceeds 1e10, which the join below leaves out until it has
// a first value (the caller then takes the points one by one).
bool sch_least_nested(const double* crow, const double* x, const double* y, const double* z,
                      int count, const double* g, double& least) {
    int j = 0;
    double best = LM_INFINITY, far = 0;
#if defined(__SSE2__)
    const __m128d gx = _mm_set1_pd(g[0]), gy = _mm_set1_pd(g[1]), gz = _mm_set1_pd(g[2]);
    __m128d b = _mm_set1_pd(LM_INFINITY), f = _mm_setzero_pd();
    // Two grid points at a time; j carries on into the plain loop, which takes the odd one left.
    // With count 7, this loop covers 0 to 5 and the other takes 6; without SSE2 the other takes
    // them all.
    for (; j + 2 <= count; j += 2) {
        const __m128d dx = _mm_sub_pd(gx, _mm_loadu_pd(x + j));
        const __m128d dy = _mm_sub_pd(gy, _mm_loadu_pd(y + j));
        const __m128d dz = _mm_sub_pd(gz, _mm_loadu_pd(z + j));
        const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)),
                                      _mm_mul_pd(dz, dz));
        f = _mm_max_pd(f, d2);
        b = _mm_min_pd(b, _mm_add_pd(_mm_loadu_pd(crow + j), _mm_sqrt_pd(d2)));
    }
    best = std::fmin(_mm_cvtsd_f64(b), _mm_cvtsd_f64(_mm_unpackhi_pd(b, b)));
    far = std::fmax(_mm_cvtsd_f64(f), _mm_cvtsd_f64(_mm_unpackhi_pd(f, f)));
#endif
    for (; j < count; ++j) {
        const double dx = g[0] - x[j], dy = g[1] - y[j], dz = g[2] - z[j];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > far) far = d2;
        const double v = crow[j] + std::sqrt(d2);
        if (v < best) best = v;
    }
    least = best;
    return far <= 1e10;
}

double sch_dist(const land_point_rec* r, const double* a, const double* b) {
    if (r->dims == 2) return lm_distance_2d(a[0], a[1], b[0], b[1]);
    return lm_distance_3d(a[0], a[1], a[2], b[0], b[1], b[2]);
}

lm_pass::frame sch_frame(const sch_run& x) {
    return {x.tree, x.r, landnodlist, x.inner, ntax, hinod, x.b->clademaxs, x.b->optcelllist,
            x.b->optisinanc, x.b->endcellcosts};
}

// A search tree's internal node has two children.
auto sch_kids = [](int n, auto f) {
    f(lef[n]);
    f(rig[n]);
};

auto sch_candidate(const sch_run& x) {
    return [&x](int k, double out[3]) { lm_sch_candidate(x.r, *x.b, k, out); };
}

// Picks one of the ties: the ambiguity rules (serial runs only: the rules are off under
// threads), then the run's landmark generator.
auto sch_pick(const sch_run& x, const lm_pass::frame& f) {
    const int rules = x.t < 0 && usambchoice ? usambchoice[x.r->charnum] : 0;
    // Both x and f are held by reference, so the frame has to be a local that outlives the
    // up-pass, as in the two callers.
    return [&x, &f, rules](int count, const double(*coords)[3]) {
        return lm_pass::pick_tie(f, count, rules, x.t, coords, sch_candidate(x));
    };
}

// The root lies on the basal branch: the position of its lower-numbered child, or of the
// other one when that child is a terminal without the point.
void sch_root_rule(land_point_rec* r) {
    int a = lef[ntax], b = rig[ntax];
    int cand = a < b ? a : b, other = a < b ? b : a;
    // With ntax 10 and children 0 and 14, the position of 0 is taken, or that of 14 when taxon 0
    // lacks the point.
    if (cand < ntax && sch_missing(r, cand)) cand = other;
    for (int i = 0; i < 3; ++i) r->pos[ntax][i] = r->pos[cand][i];
}

void sch_grid_pass(sch_run& x, int kind) {
    const lm_pass::frame f = sch_frame(x);
    if (kind == 2) {
        const double shif[3] = {x.b->xshif, x.b->yshif, x.b->zshif};
        lm_pass::cell_boxes(f, shif, sch_kids);
    }
    double** costs = x.costs;
    // The lookahead scan serves the down-pass with terminal points added.
    int32_t* const* order = kind == 1 ? x.order : nullptr;
    lm_pass::grid_down(f, x.kc, x.b->gsank, costs, kind == 2, sch_kids, sch_candidate(x), order);
    // All nodes share one candidate list here, so no per-node grids are passed and the cost of a
    // branch is a look-up in the matrix.
    lm_pass::up_pass(f, x.kc, x.b->gsank, nullptr, sch_pick(x, f),
                     [costs](int, int k, int, int p) { return costs[p][k]; });
    for (int i = 0; i < x.inner; ++i) {
        const int n = landnodlist[i];
        lm_sch_candidate(x.r, *x.b, x.b->optisinanc[n - ntax], x.r->pos[n]);
    }
    sch_root_rule(x.r);
}


// Each node has its own small grid of count points. Row[k] becomes the least cost of the clade of
// n with n at point k, up to a constant: a terminal child adds its distance, an internal child the
// least sum of its own row's cost and the distance to that point. The up-pass then chooses one
// point per node.
void sch_nest_sankoff(sch_run& x, int count) {
    land_point_rec* r = x.r;
    lm_sch_bufs& b = *x.b;
    const bool three = r->dims == 3;
    // Each internal child's nested grid by axis (0 on z in 2-D, as the join below reads it).
    double* axes[2][3];
    for (int h = 0; h < 2; ++h)
        for (int a = 0; a < 3; ++a) axes[h][a] = b.nest_xyz + (3 * h + a) * count;
    // landnodlist has ancestors before descendants, so the reverse order has a child's row filled
    // before its parent reads it.
    for (int i = x.inner - 1; i >= 0; --i) {
        const int n = landnodlist[i];
        double* row = b.ltmpsank[n - ntax];
        const double(*g)[3] = b.ltmpgrid[n - ntax];
        double least = LM_INFINITY;
        const int kids[2] = {lef[n], rig[n]};
        for (int h = 0; h < 2; ++h) {
            if (kids[h] < ntax) continue;
            const double(*cg)[3] = b.ltmpgrid[kids[h] - ntax];
            for (int j = 0; j < count; ++j) {
                axes[h][0][j] = cg[j][0];
                axes[h][1][j] = cg[j][1];
                axes[h][2][j] = three ? cg[j][2] : 0.0;
            }
        }
        double gk[3];
        for (int k = 0; k < count; ++k) {
            double cost = 0;
            for (int h = 0; h < 2; ++h) {
                const int c = kids[h];
                if (c < ntax) {
                    if (!sch_missing(r, c)) cost += sch_dist(r, g[k], r->pos[c]);
                    continue;
                }
                const double* crow = b.ltmpsank[c - ntax];
                const double(*cg)[3] = b.ltmpgrid[c - ntax];
                gk[0] = g[k][0], gk[1] = g[k][1], gk[2] = three ? g[k][2] : 0.0;
                if (x.order) {
                    cost +=
                        lm_pass::ordered_nested_join(crow, x.order[c - ntax], count, gk, cg, three);
                    continue;
                }
                double joined;
                if (sch_least_nested(crow, axes[h][0], axes[h][1], axes[h][2], count, gk,
                                     joined)) {
                    cost += joined;
                    continue;
                }
                cost += lm_pass::nested_join(crow, g[k], cg, count, three);
            }
            row[k] = cost;
            if (cost < least) least = cost;
        }
        if (x.order) {
            lm_pass::order_row(row, count, x.order[n - ntax]);
            continue;
        }
        // Taking off the least leaves differences only: 7, 5, 9 becomes 2, 0, 4. The choice of
        // point is unaffected, since the same amount comes off every entry.
        for (int k = 0; k < count; ++k) row[k] -= least;
    }
    double(**grid)[3] = b.ltmpgrid;
    const lm_pass::frame f = sch_frame(x);
    // Neighbouring nodes have different grids, so the branch cost is measured from the
    // coordinates, with no matrix to look it up in.
    lm_pass::up_pass(f, count, b.ltmpsank, const_cast<const double(*const*)[3]>(grid),
                     sch_pick(x, f), [r, grid](int n, int k, int a, int p) {
                         return sch_dist(r, grid[n - ntax][k], grid[a - ntax][p]);
                     });
    for (int i = 0; i < x.inner; ++i) {
        const int n = landnodlist[i];
        const double* g = grid[n - ntax][b.optisinanc[n - ntax]];
        r->pos[n][0] = g[0], r->pos[n][1] = g[1], r->pos[n][2] = g[2];
    }
    sch_root_rule(r);
}

lm_point3 sch_as_point(const double* p) { return lm_point3{p[0], p[1], p[2]}; }

// The root's terminal child: its first child when that is a terminal, else that one's sister.
int sch_root_terminal() {
    int f = lef[ntax];
    return f < ntax ? f : sis[f];
}

// The best shaken positions: per thread there is nowhere to keep them.
bool sch_store_best_points(sch_run& x) {
    if (x.t >= 0) {
        x.b->failure = "Error in sch_store_best_points(), fix!";
        return false;
    }
    for (int n = ntax; n < hinod; ++n)
        for (int a = 0; a < 3; ++a) x.b->bestartpoints[n - ntax][a] = x.r->pos[n][a];
    return true;
}

bool sch_restore_best_points(sch_run& x) {
    if (x.t >= 0) {
        x.b->failure = "Error in sch_restore_best_points(), fix!";
        return false;
    }
    for (int n = ntax; n < hinod; ++n)
        for (int a = 0; a < 3; ++a) x.r->pos[n][a] = x.b->bestartpoints[n - ntax][a];
    return true;
}

// With iterate_landmarks on this is more than a measurement: the Fermat iteration moves the nodes
// in r->pos before the length is taken.
double sch_result(sch_run& x) {
    return iterate_landmarks ? sch_iterate_fermat(x.tree, x.r, x.t)
                             : sch_tree_length_of_point(x.tree, x.r);
}

// A point's run for the shaken and nested grids: the cells in the buffers' sizes.
struct sch_grids {
    sch_run& x;
    int kind;
    void fill_costs() { lm_sch_fill_costs(x.r, *x.b, x.costs); }
    void grid_pass() { sch_grid_pass(x, kind); }
    double length() { return sch_result(x); }
    bool store_best() { return sch_store_best_points(x); }
    bool restore_best() { return sch_restore_best_points(x); }
    void nest_pass() {
        const double shif[3] = {x.b->xshif, x.b->yshif, x.b->zshif};
        sch_nest_sankoff(x, lm_pass::nest_grid(sch_frame(x), x.b->ltmpgrid, shif));
    }
};

double sch_optimize(const int32_t* tree, land_point_rec* r, int t) {
    lm_sch_bufs& b = t < 0 ? sch_serial_bufs : sch_thread_bufs[t];
    const char_code_rec& cc = charcodes[r->charnum];
    // Under dovodu the plain length is returned; otherwise length 4 with factor 0.5, weight 2 and
    // userwt 3 comes back as 12.
    const double m =
        dovodu ? 1.0 : r->factor * static_cast<double>(cc.weight) * r->userwt;
    // Terminal points go before box skipping: with both set, the serial kind is 1. Workers take
    // the kind held in sch_sankdown.
    int kind = t >= 0 ? sch_sankdown : add_termpoints || use_terms_only ? 1
                                       : skip_sankoff_cells            ? 2
                                                                       : 0;
    int shake = shake_grid, nest = numsankiters;
    // Terminal points do not shift with the cell size, so shaking or nesting the grid has nothing
    // to work on.
    if (use_terms_only && (shake || nest)) shake = nest = 0;
    // The root's slot in tree is read here not as a parent link but as the count of internal nodes
    // plus ntax. With ntax 10 and tree[10] = 18, the first 8 entries of landnodlist are used.
    sch_run x{tree,
              r,
              &b,
              t,
              tree[ntax] - ntax,
              lm_sch_candidates(r),
              use_low_mem_opt ? b.gtcosts : r->costs,
              t < 0 && landsanklookahead ? ordstates : nullptr};
    // The serial run sets the shared Fermat function and scale; a worker must not, since others
    // may be running points of another size at the same time, and writes its own slot instead.
    if (t < 0) {
        fermatpoint = r->dims == 2 ? fermat_point_2d : fermat_point_3d;
        fermat_scale = r->maxdist;
    } else {
        thread_fermat_scale[t] = r->maxdist;
    }
    const double bx = (r->xmax - r->xmin) / divcells, by = (r->ymax - r->ymin) / divcells,
                 bz = r->dims == 3 ? (r->zmax - r->zmin) / divcells : 0.0;
    b.xshif = bx, b.yshif = by, b.zshif = bz;
    double length = 0;
    bool tiny = false;
    if (min_coord_shif > 0) {
        double range =
            std::fmax(r->xmax - r->xmin, std::fmax(r->ymax - r->ymin, r->zmax - r->zmin));
        // A range under half of min_coord_shif is too small to grid: 0.0004 against 0.001 gives
        // 0.4. The internal nodes then all go to the first terminal that is in the tree and has
        // the point; with no such terminal the result is 0.
        if (range / min_coord_shif < 0.5) {
            int f = 0;
            while (f < ntax && !(tree[f] && !sch_missing(r, f))) ++f;
            if (f >= ntax) return 0;
            for (int i = 0; i < x.inner; ++i)
                for (int a = 0; a < 3; ++a) r->pos[landnodlist[i]][a] = r->pos[f][a];
            tiny = true;
        }
    }
    if (!tiny) {
        const double base[3] = {bx, by, bz};
        sch_grids grids{x, kind};
        // A false here also returns 0, which looks like a length; the store and restore helpers
        // leave their reason in b.failure.
        if (!lm_pass::shaken_and_nested(grids, shake, nest, r->dims, t, base,
                                        {b.xshif, b.yshif, b.zshif}, sankiters_window, divcells,
                                        min_coord_shif))
            return 0;
    }
    length = sch_result(x);
    // The shared cell sizes follow the serial run only; workers writing them would race.
    if (t < 0) xshif = b.xshif, yshif = b.yshif, zshif = b.zshif;
    return length * m;
}

}  // namespace

// Sums the branches from each node to its parent. The root is bypassed: its two children are
// joined directly, and this basal branch is added when the internal child comes up and not at the
// terminal one, so with ntax 10 and children 0 and 14 it counts once. This relies on the root
// having one child of each sort.
double sch_tree_length_of_point(const int32_t* tree, const land_point_rec* r) {
    double len = 0;
    const int first = lef[ntax], last = rig[ntax];
    for (int i = hinod - 1; i >= 1; --i) {
        if (i == ntax) continue;
        const int p = tree[i];
        if (p <= 0) continue;
        if (i < ntax) {
            if (p == ntax || sch_missing(r, i)) continue;
            len += sch_dist(r, r->pos[i], r->pos[p]);
            continue;
        }
        if (p == ntax) {
            if (!sch_missing(r, first) && !sch_missing(r, last))
                len += sch_dist(r, r->pos[first], r->pos[last]);
            continue;
        }
        len += sch_dist(r, r->pos[i], r->pos[p]);
    }
    return len;
}

// Repeats passes over the flagged nodes until none moves by itercut. Passes are counted from 1, so
// at most maxiters - 1 run, and maxiters 1 leaves the positions alone.
double sch_iterate_fermat(const int32_t* tree, land_point_rec* r, int t) {
    uint8_t* flag = t >= 0 ? sch_thread_bufs[t].ischgd : ischgd_space;
    for (int n = 0; n < hinod; ++n) flag[n] = 1;
    const int count = tree[ntax] - ntax;
    const bool two = r->dims == 2;
    double(*pos)[3] = r->pos;
    for (int pass = 1; pass < maxiters; ++pass) {
        bool moved = false;
        for (int i = count - 1; i >= 0; --i) {
            const int v = landnodlist[i];
            if (!tree[v] || !flag[v]) continue;
            if (v == ntax) {
                const int f = lef[ntax] < ntax ? lef[ntax] : rig[ntax];
                for (int a = 0; a < 3; ++a) pos[v][a] = pos[f][a];
                continue;
            }
            // As in the tree length, the root is bypassed: its internal child is pulled by the
            // root's terminal child.
            const int up = tree[v] == ntax ? sch_root_terminal() : tree[v];
            const double old[3] = {pos[v][0], pos[v][1], pos[v][2]};
            const lm_point3 a = sch_as_point(pos[lef[v]]), b = sch_as_point(pos[sis[lef[v]]]),
                            c = sch_as_point(pos[up]);
            if (two)
                sch_fermat_point_2d(pos[v], t, a, b, c);
            else
                sch_fermat_point_3d(pos[v], t, a, b, c);
            // The test is per axis: with itercut 0.01 a shift of 0.008 in both x and y counts as
            // settled, though it is about 0.0113 long.
            if (std::fabs(pos[v][0] - old[0]) >= itercut ||
                std::fabs(pos[v][1] - old[1]) >= itercut ||
                std::fabs(pos[v][2] - old[2]) >= itercut) {
                moved = true;
                // A moved node makes its neighbours' placements stale, so they get another turn; a
                // node that stayed put rests until a neighbour moves.
                flag[tree[v]] = flag[v] = flag[lef[v]] = flag[rig[v]] = 1;
            } else {
                flag[v] = 0;
            }
        }
        if (!moved) break;
    }
    return sch_tree_length_of_point(tree, r);
}

double lm_search_optimize_point(const int32_t* tree, land_point_rec* r) {
    return sch_optimize(tree, r, -1);
}

double lm_thread_optimize_point(const int32_t* tree, land_point_rec* r, int t) {
    // Calls that run at once need different t and different records, since both the buffers and
    // r->pos are written.
    return sch_optimize(tree, r, t);
}

}  // namespace zem
