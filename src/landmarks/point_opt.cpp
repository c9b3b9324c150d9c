// The serial optimization of one landmark point on a tree: Sankoff passes over a grid of
// candidate positions (plain, with terminal candidates, or skipping far cells), shaken and
// nested grids, and the landmark generator. The tree's working form must be built.
#include "data/data.h"
#include "interp/errors.h"
#include "landmarks/landmarks.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <ctime>
#include <vector>

namespace zem {

int shake_grid = 0, numsankiters = 1, iterate_landmarks = 1;
double sankiters_window = 1.0, min_coord_shif = 0.0;
int showing_multi_points = 0, avoid_all_wt_factors = 0;
uint32_t landrandseed = 1;
static uint32_t* thread_ranseed_list = nullptr;
static int thread_seeds = 0;
static land_point_rec* curland = nullptr;

void lm_alloc_thread_seeds(int n);
void lm_alloc_thread_seeds(int n) {
    static std::vector<uint32_t> seeds;
    seeds.assign(static_cast<size_t>(n > 0 ? n : 0), 1u);
    thread_ranseed_list = seeds.data();
    thread_seeds = n;
}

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
    s = s * 1103515245u + 12345u;
    return static_cast<int>((s >> 16) & 0x7FFF);
}

double lm_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
    double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

static double lm_pos_distance(const land_point_rec* r, const double* a, const double* b) {
    return lm_distance_3d(a[0], a[1], r->dims == 3 ? a[2] : 0, b[0], b[1], r->dims == 3 ? b[2] : 0);
}

void lm_require_basal_dichotomy() {
    if (nodfork[nt] > 2) error_exit("To optimize landmarks, trees must have a basal dichotomy");
}

// The internal nodes of the tree: nodlist holds them, root first.
static int lm_inner_count(const int32_t* tree) {
    int n = 0;
    for (int i = nt; i < tree[nt]; ++i)
        if (i == nt || tree[i]) ++n;
    return n;
}

double lm_tree_length_of_point(const int32_t* tree, const land_point_rec* r) {
    double len = 0;
    int top = tree[nt];
    for (int n = 0; n < top; ++n) {
        if (n == nt) continue;
        int a = tree[n];
        if (n < nt && (a == 0 || r->pos[n][0] < LM_MISSING_BELOW)) continue;
        if (n >= nt && a == 0) continue;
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

static double lm_cost_between(const land_point_rec* r, int i, int j) { return r->costs[i][j]; }

// Cell boxes of the skipping down-pass: terminals one cell around their point, internal
// nodes the union of their children's.
static void lm_terminal_boxes(const int32_t* tree, const land_point_rec* r, int inner) {
    int l = landcells;
    double shif[3] = {xshif, yshif, zshif};
    double lo[3] = {r->xmin, r->ymin, r->zmin};
    int axes = r->dims == 3 ? 3 : 2;
    for (int t = 0; t < nt; ++t) {
        lm_cell_box& b = clademaxs[t];
        if (!tree[t] || r->pos[t][0] < LM_MISSING_BELOW) {
            b.hi[0] = b.hi[1] = b.hi[2] = 0;
            b.lo[0] = b.lo[1] = b.lo[2] = 255;
            b.first = b.end = 0;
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
    for (int i = inner - 1; i >= 0; --i) {
        int n = nodlist[i];
        lm_cell_box& b = clademaxs[n];
        b.hi[0] = b.hi[1] = b.hi[2] = 0;
        b.lo[0] = b.lo[1] = b.lo[2] = 255;
        for (int c = lef[n]; c >= 0; c = sis[c]) {
            const lm_cell_box& cb = clademaxs[c];
            if (cb.lo[0] > cb.hi[0]) continue;
            for (int a = 0; a < 3; ++a) {
                if (cb.lo[a] < b.lo[a]) b.lo[a] = cb.lo[a];
                if (cb.hi[a] > b.hi[a]) b.hi[a] = cb.hi[a];
            }
        }
    }
    for (int n = 0; n < nodz; ++n) {
        lm_cell_box& b = clademaxs[n];
        if (b.lo[0] > b.hi[0]) {
            b.first = b.end = 0;
            continue;
        }
        b.first = b.lo[0] + b.lo[1] * l + (axes == 3 ? b.lo[2] * l * l : 0);
        b.end = b.hi[0] + b.hi[1] * l + (axes == 3 ? b.hi[2] * l * l : 0) + 1;
    }
}

static bool lm_in_box(const lm_cell_box& b, int k, int dims) {
    int l = landcells;
    int x = k % l, y = dims == 3 ? (k % (l * l)) / l : k / l, z = dims == 3 ? k / (l * l) : 0;
    return x >= b.lo[0] && x <= b.hi[0] && y >= b.lo[1] && y <= b.hi[1] && z >= b.lo[2] &&
           z <= b.hi[2];
}

enum class lm_down_kind { plain, terms, skip };

static void lm_grid_down(const land_point_rec* r, int inner, lm_down_kind kind) {
    int kc = lm_candidate_count(r);
    double cc[3];
    for (int i = inner - 1; i >= 0; --i) {
        int n = nodlist[i];
        double* row = gsank[n - nt];
        const lm_cell_box* nb = kind == lm_down_kind::skip ? &clademaxs[n] : nullptr;
        bool empty = nb && nb->lo[0] > nb->hi[0];
        double least = LM_INFINITY;
        for (int k = 0; k < kc; ++k) {
            if (empty) {
                row[k] = 0;
                least = 0;
                continue;
            }
            if (nb && !lm_in_box(*nb, k, r->dims)) {
                row[k] = LM_INFINITY;
                continue;
            }
            lm_candidate_coords(r, k, cc);
            if (cc[0] < LM_MISSING_BELOW) {  // a terminal candidate without data
                row[k] = LM_INFINITY;
                continue;
            }
            double cost = 0;
            for (int c = lef[n]; c >= 0; c = sis[c]) {
                if (c < nt) {
                    if (r->pos[c][0] >= LM_MISSING_BELOW) cost += lm_pos_distance(r, cc, r->pos[c]);
                    continue;
                }
                const double* crow = gsank[c - nt];
                double best = LM_INFINITY;
                int from = 0, to = kc;
                // A clade without the point has an empty box and a row of zeros: every cell.
                if (nb && clademaxs[c].first < clademaxs[c].end)
                    from = clademaxs[c].first, to = clademaxs[c].end;
                for (int j = from; j < to; ++j) {
                    double d = lm_cost_between(r, k, j);
                    if (d < 0) continue;
                    double v = crow[j] + d;
                    if (v < best) best = v;
                }
                cost += best;
            }
            row[k] = cost;
            if (cost < least) least = cost;
        }
        for (int k = 0; k < kc; ++k)
            if (row[k] < LM_INFINITY) row[k] -= least;
    }
}

// Keeps the ties that are extreme on one axis; returns how many remain.
static int lm_ambig_filter(int count, int rule, const land_point_rec* r,
                           const double (*coords)[3]) {
    int axis = rule == 'X' || rule == 'x' ? 0 : rule == 'Y' || rule == 'y' ? 1 : 2;
    bool largest = rule == 'X' || rule == 'Y' || rule == 'Z';
    if (axis == 2 && r->dims == 2) return count;
    int l = landcells;
    auto value = [&](int k) -> double {
        if (coords) return coords[k][axis];
        if (!use_terms_only && !add_termpoints && k < r->cells) {
            if (axis == 0) return k % l;
            if (axis == 1) return r->dims == 3 ? (k % (l * l)) / l : k / l;
            return k / (l * l);
        }
        double c[3];
        lm_candidate_coords(r, k, c);
        return c[axis];
    };
    double best = value(optcelllist[0]);
    for (int i = 1; i < count; ++i) {
        double v = value(optcelllist[i]);
        if (largest ? v > best : v < best) best = v;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (value(optcelllist[i]) == best) trsfcelllist[kept++] = optcelllist[i];
    for (int i = 0; i < kept; ++i) optcelllist[i] = trsfcelllist[i];
    return kept;
}

// Picks one of the ties in optcelllist: the ambiguity rules of the point's character, then
// the landmark generator.
static int lm_pick_tie(int count, const land_point_rec* r, const double (*coords)[3]) {
    int rules = usambchoice ? usambchoice[r->charnum] : 0;
    for (int i = 0; i < 3 && count > 1; ++i) {
        int rule = (rules >> (8 * i)) & 0xFF;
        if (!rule) break;
        count = lm_ambig_filter(count, rule, r, coords);
    }
    return optcelllist[lm_random(-1) % count];
}

// The up-pass over costs rows; dist(n, k, p) gives the distance from the parent's choice.
template <class Dist>
static void lm_up_pass(const int32_t* tree, int inner, int kc, double** rows,
                       const land_point_rec* r, const double (*const* coords)[3], Dist dist) {
    int root = nodlist[0];
    double* rrow = rows[root - nt];
    double least = LM_INFINITY;
    for (int k = 0; k < kc; ++k)
        if (rrow[k] < least) least = rrow[k];
    int ties = 0;
    for (int k = kc - 1; k >= 0; --k)
        if (rrow[k] == least) optcelllist[ties++] = k;
    optisinanc[root - nt] = lm_pick_tie(ties, r, coords ? coords[root - nt] : nullptr);
    for (int i = 1; i < inner; ++i) {
        int n = nodlist[i];
        int a = tree[n];
        int p = optisinanc[a - nt];
        double* row = rows[n - nt];
        double best = LM_INFINITY;
        for (int k = 0; k < kc; ++k) {
            double d = dist(n, k, a, p);
            endcellcosts[k] = d < 0 ? LM_INFINITY : d + row[k];
            if (endcellcosts[k] < best) best = endcellcosts[k];
        }
        ties = 0;
        for (int k = kc - 1; k >= 0; --k)
            if (endcellcosts[k] - best <= 1e-14) optcelllist[ties++] = k;
        int chosen = lm_pick_tie(ties, r, coords ? coords[n - nt] : nullptr);
        for (int k = 0; k < kc; ++k) row[k] = 100000.0;
        row[chosen] = 0;
        optisinanc[n - nt] = chosen;
    }
}

// The root lies on the basal branch: it takes the position of one of its two children.
static void lm_root_rule(land_point_rec* r) {
    int c = lef[nt];
    if (c < 0) return;
    int s = sis[c];
    int cand = c;
    if (c >= nt && s >= 0) cand = c < s ? c : s;
    if (cand < nt && r->pos[cand][0] < LM_MISSING_BELOW && s >= 0) cand = c > s ? c : s;
    for (int a = 0; a < 3; ++a) r->pos[nt][a] = r->pos[cand][a];
}

static void lm_set_node_positions(int inner, land_point_rec* r) {
    for (int i = 0; i < inner; ++i) {
        int n = nodlist[i];
        lm_candidate_coords(r, optisinanc[n - nt], r->pos[n]);
    }
    lm_root_rule(r);
}

static void lm_grid_pass(const int32_t* tree, land_point_rec* r, int inner, lm_down_kind kind) {
    if (kind == lm_down_kind::skip) lm_terminal_boxes(tree, r, inner);
    lm_grid_down(r, inner, kind);
    lm_up_pass(tree, inner, lm_candidate_count(r), gsank, r, nullptr,
               [r](int, int k, int, int p) { return lm_cost_between(r, p, k); });
    lm_set_node_positions(inner, r);
}

// Nested grids of m points per axis around every internal node's position.
static int lm_nest_grid(land_point_rec* r, int inner) {
    int m = landcells & ~1;
    int axes = r->dims == 3 ? 3 : 2;
    int count = axes == 3 ? m * m * m : m * m;
    for (int i = 0; i < inner; ++i) {
        int n = nodlist[i];
        double(*g)[3] = ltmpgrid[n - nt];
        const double* o = r->pos[n];
        for (int k = 0; k < count; ++k) {
            int ix = k % m, iy = (k / m) % m, iz = axes == 3 ? k / (m * m) : 0;
            g[k][0] = o[0] - m * xshif / 2 + ix * xshif;
            g[k][1] = o[1] - m * yshif / 2 + iy * yshif;
            g[k][2] = axes == 3 ? o[2] - m * zshif / 2 + iz * zshif : o[2];
        }
    }
    return count;
}

static void lm_nest_sankoff(const int32_t* tree, land_point_rec* r, int inner, int count) {
    for (int i = inner - 1; i >= 0; --i) {
        int n = nodlist[i];
        double* row = ltmpsank[n - nt];
        const double(*g)[3] = ltmpgrid[n - nt];
        double least = LM_INFINITY;
        for (int k = 0; k < count; ++k) {
            double cost = 0;
            for (int c = lef[n]; c >= 0; c = sis[c]) {
                if (c < nt) {
                    if (r->pos[c][0] >= LM_MISSING_BELOW)
                        cost += lm_pos_distance(r, g[k], r->pos[c]);
                    continue;
                }
                const double* crow = ltmpsank[c - nt];
                const double(*cg)[3] = ltmpgrid[c - nt];
                double best = LM_INFINITY, bound = 1e10;
                for (int j = 0; j < count; ++j) {
                    double dx = g[k][0] - cg[j][0], dy = g[k][1] - cg[j][1],
                           dz = r->dims == 3 ? g[k][2] - cg[j][2] : 0.0;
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
    lm_up_pass(tree, inner, count, ltmpsank, r, const_cast<const double(*const*)[3]>(ltmpgrid),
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
    for (int n = nt; n < nodz; ++n) r->pos[n][0] = LM_MISSING;
}

// The point's factor, weight and user weight, as the callers want them.
static double lm_multiplier(const land_point_rec* r) {
    if (showing_multi_points) return r->factor;
    if (dovodu || avoid_all_wt_factors) return 1.0;
    double m = r->factor * static_cast<double>(charcodes[r->charnum].weight);
    int gp = landstartpoint && r->conf < landnc ? landstartpoint[r->conf] + r->point : -1;
    if (gp >= 0 && landuserwts && landuserwts[gp] >= 0) m *= landuserwts[gp];
    return m;
}

double lm_optimize_point(const int32_t* tree, land_point_rec* r) {
    if (r->xmin > 1e7 && r->xmax < -1e7) {
        lm_mark_inner_missing(r);
        return 0;
    }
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
    if (mult == 0) {
        int t = 0;
        while (t < nt && r->pos[t][0] < LM_MISSING_BELOW) ++t;
        if (t < nt) lm_copy_to_inner(r, r->pos[t]);
        return 0;
    }
    int keep_shake = shake_grid, keep_nest = numsankiters;
    lm_down_kind kind = add_termpoints || use_terms_only ? lm_down_kind::terms
                        : skip_sankoff_cells             ? lm_down_kind::skip
                                                         : lm_down_kind::plain;
    if (kind == lm_down_kind::terms && use_terms_only) shake_grid = numsankiters = 0;
    lm_set_fermat_for(r);
    double** own_costs = r->costs;
    if (use_low_mem_opt) r->costs = gtcosts;
    int inner = lm_inner_count(tree);
    double bx = (r->xmax - r->xmin) / divcells, by = (r->ymax - r->ymin) / divcells,
           bz = r->dims == 3 ? (r->zmax - r->zmin) / divcells : 0.0;
    xshif = bx, yshif = by, zshif = bz;
    double length;
    bool degenerate = false;
    if (min_coord_shif > 0) {
        double range =
            std::fmax(r->xmax - r->xmin, std::fmax(r->ymax - r->ymin, r->zmax - r->zmin));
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
        if (shake_grid <= 0) {
            if (use_low_mem_opt) lm_fill_candidate_costs(r);
            lm_grid_pass(tree, r, inner, kind);
        } else {
            double best = LM_INFINITY, sx = bx, sy = by, sz = bz;
            for (int s = 0; s < shake_grid; ++s) {
                int r1 = lm_random(-1), r2 = lm_random(-1), r3 = lm_random(-1);
                xshif = bx + (r1 % 100) * bx / 450;
                yshif = by + (r2 % 100) * by / 450;
                zshif = bz + (r3 % 100) * bz / 450;
                lm_fill_candidate_costs(r);
                lm_grid_pass(tree, r, inner, kind);
                double len = iterate_landmarks ? lm_iterate_fermat(tree, r)
                                               : lm_tree_length_of_point(tree, r);
                if (len < best) {
                    for (int n = nt; n < nodz; ++n)
                        for (int a = 0; a < 3; ++a) bestartpoints[n - nt][a] = r->pos[n][a];
                    sx = xshif, sy = yshif, sz = zshif;
                    best = len;
                }
            }
            xshif = sx, yshif = sy, zshif = sz;
            for (int n = nt; n < nodz; ++n)
                for (int a = 0; a < 3; ++a) r->pos[n][a] = bestartpoints[n - nt][a];
        }
        for (int it = 0; it < numsankiters; ++it) {
            xshif = xshif * sankiters_window / divcells;
            yshif = yshif * sankiters_window / divcells;
            zshif = zshif * sankiters_window / divcells;
            if (min_coord_shif > 0 && (xshif < min_coord_shif || yshif < min_coord_shif ||
                                       (r->dims == 3 && zshif < min_coord_shif)))
                break;
            int count = lm_nest_grid(r, inner);
            lm_nest_sankoff(tree, r, inner, count);
        }
    }
    length = iterate_landmarks ? lm_iterate_fermat(tree, r) : lm_tree_length_of_point(tree, r);
    shake_grid = keep_shake, numsankiters = keep_nest;
    if (use_low_mem_opt) r->costs = own_costs;
    return length * mult;
}

}  // namespace zem
