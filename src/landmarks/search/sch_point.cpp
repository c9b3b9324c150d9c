// The optimization of one landmark point on a search tree (packed taxa, root ntax, every
// internal node with two children that are each other's sisters): the grid passes, shaken and
// nested grids and the Fermat iteration, run either serially or by one worker on its own
// buffers, cell sizes, Fermat scale and random seed. No allocation while a point runs.
#include "data/data.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zem {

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
    out[0] = (k % l) * b.xshif + r->xmin;
    if (r->dims == 2) {
        out[1] = (k / l) * b.yshif + r->ymin;
        out[2] = 0.0;
    } else {
        out[1] = ((k % (l * l)) / l) * b.yshif + r->ymin;
        out[2] = (k / (l * l)) * b.zshif + r->zmin;
    }
}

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
};

bool sch_missing(const land_point_rec* r, int n) { return r->pos[n][0] < LM_MISSING_BELOW; }

// The least crow[j] + dk[j] over j in [from, to) whose dk[j] is not negative, LM_INFINITY
// when none is less. The least of a set does not depend on the order it is taken in, so the
// pairs are taken two by two.
double sch_least_join(const double* crow, const double* dk, int from, int to) {
    int j = from;
    double best = LM_INFINITY;
#if defined(__SSE2__)
    const __m128d inf = _mm_set1_pd(LM_INFINITY), zero = _mm_setzero_pd();
    __m128d b0 = inf, b1 = inf;
    for (; j + 4 <= to; j += 4) {
        const __m128d d0 = _mm_loadu_pd(dk + j), d1 = _mm_loadu_pd(dk + j + 2);
        __m128d v0 = _mm_add_pd(_mm_loadu_pd(crow + j), d0);
        __m128d v1 = _mm_add_pd(_mm_loadu_pd(crow + j + 2), d1);
        const __m128d m0 = _mm_cmplt_pd(d0, zero), m1 = _mm_cmplt_pd(d1, zero);
        v0 = _mm_or_pd(_mm_and_pd(m0, inf), _mm_andnot_pd(m0, v0));
        v1 = _mm_or_pd(_mm_and_pd(m1, inf), _mm_andnot_pd(m1, v1));
        b0 = _mm_min_pd(b0, v0);
        b1 = _mm_min_pd(b1, v1);
    }
    b0 = _mm_min_pd(b0, b1);
    best = std::fmin(_mm_cvtsd_f64(b0), _mm_cvtsd_f64(_mm_unpackhi_pd(b0, b0)));
#endif
    for (; j < to; ++j) {
        if (dk[j] < 0) continue;
        const double v = crow[j] + dk[j];
        if (v < best) best = v;
    }
    return best;
}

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

// Cell boxes of the skipping down-pass: a terminal of the tree one cell around its point, an
// internal node the union of its children's.
void sch_terminal_boxes(sch_run& x) {
    const land_point_rec* r = x.r;
    lm_cell_box* boxes = x.b->clademaxs;
    const int l = landcells, axes = r->dims == 3 ? 3 : 2;
    const double shif[3] = {x.b->xshif, x.b->yshif, x.b->zshif};
    const double lo[3] = {r->xmin, r->ymin, r->zmin};
    for (int t = 0; t < ntax; ++t) {
        lm_cell_box& b = boxes[t];
        if (!x.tree[t] || sch_missing(r, t)) {
            b.hi[0] = b.hi[1] = b.hi[2] = 0;
            b.lo[0] = b.lo[1] = b.lo[2] = 255;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            if (a >= axes) {
                b.lo[a] = b.hi[a] = 0;
                continue;
            }
            int c = shif[a] > 0 ? static_cast<int>((r->pos[t][a] - lo[a]) / shif[a]) : 0;
            if (c < 0) c = 0;
            if (c > l - 1) c = l - 1;
            b.lo[a] = static_cast<uint8_t>(c > 0 ? c - 1 : 0);
            b.hi[a] = static_cast<uint8_t>(c + 1 < l ? c + 1 : l - 1);
        }
    }
    for (int i = x.inner - 1; i >= 0; --i) {
        const int n = landnodlist[i];
        lm_cell_box& b = boxes[n];
        b.hi[0] = b.hi[1] = b.hi[2] = 0;
        b.lo[0] = b.lo[1] = b.lo[2] = 255;
        for (int c : {lef[n], rig[n]}) {
            const lm_cell_box& cb = boxes[c];
            if (cb.lo[0] > cb.hi[0]) continue;
            for (int a = 0; a < 3; ++a) {
                if (cb.lo[a] < b.lo[a]) b.lo[a] = cb.lo[a];
                if (cb.hi[a] > b.hi[a]) b.hi[a] = cb.hi[a];
            }
        }
    }
    for (int n = 0; n < hinod; ++n) {
        lm_cell_box& b = boxes[n];
        if (b.lo[0] > b.hi[0]) {
            b.first = b.end = 0;
            continue;
        }
        b.first = b.lo[0] + b.lo[1] * l + (axes == 3 ? b.lo[2] * l * l : 0);
        b.end = b.hi[0] + b.hi[1] * l + (axes == 3 ? b.hi[2] * l * l : 0) + 1;
    }
}

bool sch_in_box(const lm_cell_box& b, int k, int dims) {
    const int l = landcells;
    int px = k % l, py = dims == 3 ? (k % (l * l)) / l : k / l, pz = dims == 3 ? k / (l * l) : 0;
    return px >= b.lo[0] && px <= b.hi[0] && py >= b.lo[1] && py <= b.hi[1] && pz >= b.lo[2] &&
           pz <= b.hi[2];
}

// The down-pass over the grid (with terminal candidates when the count holds them); with
// cell skipping only the cells of each node's box are visited.
void sch_down_pass(sch_run& x, bool skip) {
    const land_point_rec* r = x.r;
    if (skip) sch_terminal_boxes(x);
    double cc[3];
    for (int i = x.inner - 1; i >= 0; --i) {
        const int n = landnodlist[i];
        double* row = x.b->gsank[n - ntax];
        const lm_cell_box* nb = skip ? &x.b->clademaxs[n] : nullptr;
        const bool empty = nb && nb->lo[0] > nb->hi[0];
        double least = LM_INFINITY;
        for (int k = 0; k < x.kc; ++k) {
            if (empty) {
                row[k] = 0;
                least = 0;
                continue;
            }
            if (nb && !sch_in_box(*nb, k, r->dims)) {
                row[k] = LM_INFINITY;
                continue;
            }
            lm_sch_candidate(r, *x.b, k, cc);
            if (cc[0] < LM_MISSING_BELOW) {
                row[k] = LM_INFINITY;
                continue;
            }
            double cost = 0;
            for (int c : {lef[n], rig[n]}) {
                if (c < ntax) {
                    if (!sch_missing(r, c)) cost += sch_dist(r, cc, r->pos[c]);
                    continue;
                }
                int from = 0, to = x.kc;
                // A clade without the point has an empty box and a row of zeros: every cell.
                if (nb) {
                    const lm_cell_box& cb = x.b->clademaxs[c];
                    if (cb.first < cb.end) from = cb.first, to = cb.end;
                }
                cost += sch_least_join(x.b->gsank[c - ntax], x.costs[k], from, to);
            }
            row[k] = cost;
            if (cost < least) least = cost;
        }
        for (int k = 0; k < x.kc; ++k)
            if (row[k] < LM_INFINITY) row[k] -= least;
    }
}

// Keeps the ties extreme on one axis (serial runs only: the rules are off under threads).
int sch_ambig_filter(sch_run& x, int count, int rule, const double (*coords)[3]) {
    const land_point_rec* r = x.r;
    int* list = x.b->optcelllist;
    const int axis = rule == 'X' || rule == 'x' ? 0 : rule == 'Y' || rule == 'y' ? 1 : 2;
    const bool largest = rule == 'X' || rule == 'Y' || rule == 'Z';
    if (axis == 2 && r->dims == 2) return count;
    const int l = landcells;
    auto value = [&](int k) -> double {
        if (coords) return coords[k][axis];
        if (!use_terms_only && !add_termpoints && k < r->cells) {
            if (axis == 0) return k % l;
            if (axis == 1) return r->dims == 3 ? (k % (l * l)) / l : k / l;
            return k / (l * l);
        }
        double c[3];
        lm_sch_candidate(r, *x.b, k, c);
        return c[axis];
    };
    double best = value(list[0]);
    for (int i = 1; i < count; ++i) {
        double v = value(list[i]);
        if (largest ? v > best : v < best) best = v;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (value(list[i]) == best) trsfcelllist[kept++] = list[i];
    for (int i = 0; i < kept; ++i) list[i] = trsfcelllist[i];
    return kept;
}

int sch_pick_tie(sch_run& x, int count, const double (*coords)[3]) {
    const int rules = x.t < 0 && usambchoice ? usambchoice[x.r->charnum] : 0;
    for (int i = 0; i < 3 && count > 1; ++i) {
        int rule = (rules >> (8 * i)) & 0xFF;
        if (!rule) break;
        count = sch_ambig_filter(x, count, rule, coords);
    }
    return x.b->optcelllist[lm_random(x.t) % count];
}

// The up-pass over rows of down-pass costs; dist(n, k, a, p) is the distance of candidate k
// of n from candidate p of its parent a (negative: unreachable).
template <class Dist>
void sch_up(sch_run& x, int kc, double** rows, double (*const* coords)[3], Dist dist) {
    lm_sch_bufs& b = *x.b;
    const int root = landnodlist[0];
    const double* rrow = rows[root - ntax];
    double least = LM_INFINITY;
    for (int k = 0; k < kc; ++k)
        if (rrow[k] < least) least = rrow[k];
    int ties = 0;
    for (int k = kc - 1; k >= 0; --k)
        if (rrow[k] == least) b.optcelllist[ties++] = k;
    b.optisinanc[root - ntax] = sch_pick_tie(x, ties, coords ? coords[root - ntax] : nullptr);
    for (int i = 1; i < x.inner; ++i) {
        const int n = landnodlist[i], a = x.tree[n];
        const int p = b.optisinanc[a - ntax];
        double* row = rows[n - ntax];
        double best = LM_INFINITY;
        for (int k = 0; k < kc; ++k) {
            double d = dist(n, k, a, p);
            b.endcellcosts[k] = d < 0 ? LM_INFINITY : d + row[k];
            if (b.endcellcosts[k] < best) best = b.endcellcosts[k];
        }
        ties = 0;
        for (int k = kc - 1; k >= 0; --k)
            if (b.endcellcosts[k] - best <= 1e-14) b.optcelllist[ties++] = k;
        const int chosen = sch_pick_tie(x, ties, coords ? coords[n - ntax] : nullptr);
        for (int k = 0; k < kc; ++k) row[k] = 100000.0;
        row[chosen] = 0;
        b.optisinanc[n - ntax] = chosen;
    }
}

// The root lies on the basal branch: the position of its lower-numbered child, or of the
// other one when that child is a terminal without the point.
void sch_root_rule(land_point_rec* r) {
    int a = lef[ntax], b = rig[ntax];
    int cand = a < b ? a : b, other = a < b ? b : a;
    if (cand < ntax && sch_missing(r, cand)) cand = other;
    for (int i = 0; i < 3; ++i) r->pos[ntax][i] = r->pos[cand][i];
}

void sch_grid_pass(sch_run& x, int kind) {
    sch_down_pass(x, kind == 2);
    double** costs = x.costs;
    sch_up(x, x.kc, x.b->gsank, nullptr,
           [costs](int, int k, int, int p) { return costs[p][k]; });
    for (int i = 0; i < x.inner; ++i) {
        const int n = landnodlist[i];
        lm_sch_candidate(x.r, *x.b, x.b->optisinanc[n - ntax], x.r->pos[n]);
    }
    sch_root_rule(x.r);
}

// Nested grids of m points per axis around every internal node's position.
int sch_nest_grid(sch_run& x) {
    const land_point_rec* r = x.r;
    const lm_sch_bufs& b = *x.b;
    const int m = landcells & ~1, axes = r->dims == 3 ? 3 : 2;
    const int count = axes == 3 ? m * m * m : m * m;
    for (int i = 0; i < x.inner; ++i) {
        const int n = landnodlist[i];
        double(*g)[3] = b.ltmpgrid[n - ntax];
        const double* o = r->pos[n];
        for (int k = 0; k < count; ++k) {
            int ix = k % m, iy = (k / m) % m, iz = axes == 3 ? k / (m * m) : 0;
            g[k][0] = o[0] - m * b.xshif / 2 + ix * b.xshif;
            g[k][1] = o[1] - m * b.yshif / 2 + iy * b.yshif;
            g[k][2] = axes == 3 ? o[2] - m * b.zshif / 2 + iz * b.zshif : o[2];
        }
    }
    return count;
}

void sch_nest_sankoff(sch_run& x, int count) {
    land_point_rec* r = x.r;
    lm_sch_bufs& b = *x.b;
    const bool three = r->dims == 3;
    // Each internal child's nested grid by axis (0 on z in 2-D, as the join below reads it).
    double* axes[2][3];
    for (int h = 0; h < 2; ++h)
        for (int a = 0; a < 3; ++a) axes[h][a] = b.nest_xyz + (3 * h + a) * count;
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
                double joined;
                if (sch_least_nested(crow, axes[h][0], axes[h][1], axes[h][2], count, gk,
                                     joined)) {
                    cost += joined;
                    continue;
                }
                double best = LM_INFINITY, bound = 1e10;
                for (int j = 0; j < count; ++j) {
                    double dx = g[k][0] - cg[j][0], dy = g[k][1] - cg[j][1],
                           dz = three ? g[k][2] - cg[j][2] : 0.0;
                    double d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 > bound) continue;
                    double v = crow[j] + std::sqrt(d2);
                    if (v < best) {
                        best = v;
                        bound = best * best;
                    }
                }
                cost += best;
            }
            row[k] = cost;
            if (cost < least) least = cost;
        }
        for (int k = 0; k < count; ++k) row[k] -= least;
    }
    double(**grid)[3] = b.ltmpgrid;
    sch_up(x, count, b.ltmpsank, grid, [r, grid](int n, int k, int a, int p) {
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

double sch_result(sch_run& x) {
    return iterate_landmarks ? sch_iterate_fermat(x.tree, x.r, x.t)
                             : sch_tree_length_of_point(x.tree, x.r);
}

double sch_optimize(const int32_t* tree, land_point_rec* r, int t) {
    lm_sch_bufs& b = t < 0 ? sch_serial_bufs : sch_thread_bufs[t];
    const char_code_rec& cc = charcodes[r->charnum];
    const double m =
        dovodu ? 1.0 : r->factor * static_cast<double>(cc.weight) * r->userwt;
    int kind = t >= 0 ? sch_sankdown : add_termpoints || use_terms_only ? 1
                                       : skip_sankoff_cells            ? 2
                                                                       : 0;
    int shake = shake_grid, nest = numsankiters;
    if (use_terms_only && (shake || nest)) shake = nest = 0;
    sch_run x{tree, r, &b, t, tree[ntax] - ntax, lm_sch_candidates(r),
              use_low_mem_opt ? b.gtcosts : r->costs};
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
        if (shake <= 0) {
            if (use_low_mem_opt) lm_sch_fill_costs(r, b, x.costs);
            sch_grid_pass(x, kind);
        } else {
            double best = LM_INFINITY, sx = bx, sy = by, sz = bz;
            for (int s = 0; s < shake; ++s) {
                int r1 = lm_random(t), r2 = lm_random(t), r3 = lm_random(t);
                b.xshif = bx + (r1 % 100) * bx / 450;
                b.yshif = by + (r2 % 100) * by / 450;
                b.zshif = bz + (r3 % 100) * bz / 450;
                lm_sch_fill_costs(r, b, x.costs);
                sch_grid_pass(x, kind);
                double len = sch_result(x);
                if (len < best) {
                    if (!sch_store_best_points(x)) return 0;
                    sx = b.xshif, sy = b.yshif, sz = b.zshif;
                    best = len;
                }
            }
            b.xshif = sx, b.yshif = sy, b.zshif = sz;
            if (!sch_restore_best_points(x)) return 0;
        }
        for (int it = 0; it < nest; ++it) {
            b.xshif = b.xshif * sankiters_window / divcells;
            b.yshif = b.yshif * sankiters_window / divcells;
            b.zshif = b.zshif * sankiters_window / divcells;
            if (min_coord_shif > 0 && (b.xshif < min_coord_shif || b.yshif < min_coord_shif ||
                                       (r->dims == 3 && b.zshif < min_coord_shif)))
                break;
            int count = sch_nest_grid(x);
            sch_nest_sankoff(x, count);
        }
    }
    length = sch_result(x);
    if (t < 0) xshif = b.xshif, yshif = b.yshif, zshif = b.zshif;
    return length * m;
}

}  // namespace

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
            const int up = tree[v] == ntax ? sch_root_terminal() : tree[v];
            const double old[3] = {pos[v][0], pos[v][1], pos[v][2]};
            const lm_point3 a = sch_as_point(pos[lef[v]]), b = sch_as_point(pos[sis[lef[v]]]),
                            c = sch_as_point(pos[up]);
            if (two)
                sch_fermat_point_2d(pos[v], t, a, b, c);
            else
                sch_fermat_point_3d(pos[v], t, a, b, c);
            if (std::fabs(pos[v][0] - old[0]) >= itercut ||
                std::fabs(pos[v][1] - old[1]) >= itercut ||
                std::fabs(pos[v][2] - old[2]) >= itercut) {
                moved = true;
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
    return sch_optimize(tree, r, t);
}

}  // namespace zem
