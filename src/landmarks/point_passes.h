// The passes of one landmark point's optimization that the serial optimizer (point_opt.cpp) and
// the search's optimizer (search/sch_point.cpp) share: cell boxes, the grid down-pass, the tie
// rules, the up-pass, nested grids and the shaken-grid driver, templated on how a tree lists a
// node's children and on where the buffers live. No output; nothing allocates.
#pragma once
#include "landmarks/landmarks.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zem::lm_pass {

// One point's run as the passes see it: the tree, the record, the internal nodes (root first),
// the first internal node number (a row of the per-node buffers is n - taxa), the end of the
// node numbers, and the buffers of the run.
struct frame {
    const int32_t* tree;
    const land_point_rec* r;
    const int32_t* nodes;
    int inner;
    int taxa;
    int node_end;
    lm_cell_box* boxes;  // cell skipping only
    int32_t* optcelllist;
    int32_t* optisinanc;
    double* endcellcosts;
};

inline double distance(const land_point_rec* r, const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    const double dz = r->dims == 3 ? a[2] - b[2] : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline bool missing(const land_point_rec* r, int n) { return r->pos[n][0] < LM_MISSING_BELOW; }

// The least crow[j] + dk[j] over j in [from, to) whose dk[j] is not negative, LM_INFINITY when
// none is less. The least of a set does not depend on the order it is taken in, so the pairs
// are taken two by two.
inline double least_join(const double* crow, const double* dk, int from, int to) {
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

// The least crow[j] + |gk - cg[j]| over a child's nested grid of count points, a point
// farther than the best so far (or, before any, than 1e5) left out: the rows are not
// negative, so it could not do better.
inline double nested_join(const double* crow, const double* gk, const double (*cg)[3], int count,
                          bool three) {
    double best = LM_INFINITY, bound = 1e10;
    for (int j = 0; j < count; ++j) {
        double dx = gk[0] - cg[j][0], dy = gk[1] - cg[j][1], dz = three ? gk[2] - cg[j][2] : 0.0;
        double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > bound) continue;
        double v = crow[j] + std::sqrt(d2);
        if (v < best) {
            best = v;
            bound = best * best;
        }
    }
    return best;
}

// The lookahead form of the joins (searches, serial runs only): a child's candidates visited
// in increasing order of their down-pass cost (order: count of them so sorted), the scan
// stopping at the first whose own cost exceeds the best sum found so far (the distance added
// to it is not negative, so neither it nor a later one could do better).
inline double ordered_join(const double* crow, const int32_t* order, int count, const double* dk) {
    double best = LM_INFINITY;
    for (int i = 0; i < count; ++i) {
        const int j = order[i];
        if (crow[j] > best) break;
        if (dk[j] < 0) continue;
        const double v = crow[j] + dk[j];
        if (v < best) best = v;
    }
    return best;
}

inline double ordered_nested_join(const double* crow, const int32_t* order, int count,
                                  const double* gk, const double (*cg)[3], bool three) {
    double best = LM_INFINITY;
    for (int i = 0; i < count; ++i) {
        const int j = order[i];
        if (crow[j] > best) break;
        const double dx = gk[0] - cg[j][0], dy = gk[1] - cg[j][1],
                     dz = three ? gk[2] - cg[j][2] : 0.0;
        const double v = crow[j] + std::sqrt(dx * dx + dy * dy + dz * dz);
        if (v < best) best = v;
    }
    return best;
}

// A node's row lowered by its least cost (LOOKAHEAD_NONE when no candidate is reachable) and
// its candidates listed in increasing order of cost, for the lookahead joins of its parent.
constexpr double LOOKAHEAD_NONE = 2e9;
inline void order_row(double* row, int count, int32_t* order) {
    double least = LM_INFINITY;
    for (int k = 0; k < count; ++k)
        if (row[k] < least) least = row[k];
    if (least >= LM_INFINITY) least = LOOKAHEAD_NONE;
    for (int k = 0; k < count; ++k) {
        row[k] -= least;
        order[k] = k;
    }
    std::stable_sort(order, order + count, [row](int32_t a, int32_t b) { return row[a] < row[b]; });
}

// Cell boxes of the skipping down-pass: a terminal of the tree one cell around its point, an
// internal node the union of its children's. kids(n, f) calls f on each child of n.
template <class Kids>
void cell_boxes(const frame& f, const double shif[3], Kids kids) {
    const land_point_rec* r = f.r;
    lm_cell_box* boxes = f.boxes;
    const int l = landcells, axes = r->dims == 3 ? 3 : 2;
    const double lo[3] = {r->xmin, r->ymin, r->zmin};
    for (int t = 0; t < f.taxa; ++t) {
        lm_cell_box& b = boxes[t];
        if (!f.tree[t] || missing(r, t)) {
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
    for (int i = f.inner - 1; i >= 0; --i) {
        const int n = f.nodes[i];
        lm_cell_box& b = boxes[n];
        b.hi[0] = b.hi[1] = b.hi[2] = 0;
        b.lo[0] = b.lo[1] = b.lo[2] = 255;
        kids(n, [&](int c) {
            const lm_cell_box& cb = boxes[c];
            if (cb.lo[0] > cb.hi[0]) return;
            for (int a = 0; a < 3; ++a) {
                if (cb.lo[a] < b.lo[a]) b.lo[a] = cb.lo[a];
                if (cb.hi[a] > b.hi[a]) b.hi[a] = cb.hi[a];
            }
        });
    }
    for (int n = 0; n < f.node_end; ++n) {
        lm_cell_box& b = boxes[n];
        if (b.lo[0] > b.hi[0]) {
            b.first = b.end = 0;
            continue;
        }
        b.first = b.lo[0] + b.lo[1] * l + (axes == 3 ? b.lo[2] * l * l : 0);
        b.end = b.hi[0] + b.hi[1] * l + (axes == 3 ? b.hi[2] * l * l : 0) + 1;
    }
}

inline bool in_box(const lm_cell_box& b, int k, int dims) {
    const int l = landcells;
    int px = k % l, py = dims == 3 ? (k % (l * l)) / l : k / l, pz = dims == 3 ? k / (l * l) : 0;
    return px >= b.lo[0] && px <= b.hi[0] && py >= b.lo[1] && py <= b.hi[1] && pz >= b.lo[2] &&
           pz <= b.hi[2];
}

// The down-pass over the kc candidates into rows (with cell skipping only the cells of each
// node's box, which must be built); costs[k][j] is the distance between candidates k and j
// (negative: unreachable), candidate(k, out) the coordinates of candidate k.
// With order (the lookahead form), the children's candidates are scanned in order of cost: a
// terminal candidate without data costs LOOKAHEAD_NONE, and each node's row is lowered and
// listed in order (order_row).
template <class Kids, class Candidate>
void grid_down(const frame& f, int kc, double** rows, double** costs, bool skip, Kids kids,
               Candidate candidate, int32_t* const* order = nullptr) {
    const land_point_rec* r = f.r;
    double cc[3];
    for (int i = f.inner - 1; i >= 0; --i) {
        const int n = f.nodes[i];
        double* row = rows[n - f.taxa];
        const lm_cell_box* nb = skip ? &f.boxes[n] : nullptr;
        const bool empty = nb && nb->lo[0] > nb->hi[0];
        double least = LM_INFINITY;
        for (int k = 0; k < kc; ++k) {
            if (empty) {
                row[k] = 0;
                least = 0;
                continue;
            }
            if (nb && !in_box(*nb, k, r->dims)) {
                row[k] = LM_INFINITY;
                continue;
            }
            candidate(k, cc);
            if (cc[0] < LM_MISSING_BELOW) {  // a terminal candidate without data
                row[k] = order ? LOOKAHEAD_NONE : LM_INFINITY;
                continue;
            }
            double cost = 0;
            kids(n, [&](int c) {
                if (c < f.taxa) {
                    if (!missing(r, c)) cost += distance(r, cc, r->pos[c]);
                    return;
                }
                if (order) {
                    cost += ordered_join(rows[c - f.taxa], order[c - f.taxa], kc, costs[k]);
                    return;
                }
                int from = 0, to = kc;
                // A clade without the point has an empty box and a row of zeros: every cell.
                if (nb && f.boxes[c].first < f.boxes[c].end)
                    from = f.boxes[c].first, to = f.boxes[c].end;
                cost += least_join(rows[c - f.taxa], costs[k], from, to);
            });
            row[k] = cost;
            if (cost < least) least = cost;
        }
        if (order) {
            order_row(row, kc, order[n - f.taxa]);
            continue;
        }
        for (int k = 0; k < kc; ++k)
            if (row[k] < LM_INFINITY) row[k] -= least;
    }
}

// Of the count ties in list, keeps those extreme on one axis (rule 'X', 'x', 'Y', ...: largest
// or smallest); returns how many remain. coords: the candidates' points when they are not the
// grid's (candidate(k, out) gives those).
template <class Candidate>
int ambig_filter(const land_point_rec* r, int32_t* list, int count, int rule,
                 const double (*coords)[3], Candidate candidate) {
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
        candidate(k, c);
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

// Picks one of the count ties in the frame's list: the ambiguity rules (up to three, a byte
// each), then the landmark generator of stream (-1 the serial one).
template <class Candidate>
int pick_tie(const frame& f, int count, int rules, int stream, const double (*coords)[3],
             Candidate candidate) {
    for (int i = 0; i < 3 && count > 1; ++i) {
        int rule = (rules >> (8 * i)) & 0xFF;
        if (!rule) break;
        count = ambig_filter(f.r, f.optcelllist, count, rule, coords, candidate);
    }
    return f.optcelllist[lm_random(stream) % count];
}

// The up-pass over rows of down-pass costs: each node's choice in optisinanc, its row left
// 0 at the choice and 100000 elsewhere. dist(n, k, a, p) is the distance of candidate k of n
// from candidate p of its parent a (negative: unreachable); pick(count, coords) picks one of
// the ties in optcelllist (coords: the node's candidates' points, or null).
template <class Pick, class Dist>
void up_pass(const frame& f, int kc, double** rows, const double (*const* coords)[3], Pick pick,
             Dist dist) {
    // The root, and a node without a parent (one that points at itself: the top of a piece
    // clipped from a partial tree), choose among the least of their own rows.
    auto own_choice = [&](int n) {
        const double* own = rows[n - f.taxa];
        double least = LM_INFINITY;
        for (int k = 0; k < kc; ++k)
            if (own[k] < least) least = own[k];
        int ties = 0;
        for (int k = kc - 1; k >= 0; --k)
            if (own[k] == least) f.optcelllist[ties++] = k;
        return pick(ties, coords ? coords[n - f.taxa] : nullptr);
    };
    const int root = f.nodes[0];
    f.optisinanc[root - f.taxa] = own_choice(root);
    for (int i = 1; i < f.inner; ++i) {
        const int n = f.nodes[i], a = f.tree[n];
        double* row = rows[n - f.taxa];
        if (a == n) {
            const int chosen = own_choice(n);
            for (int k = 0; k < kc; ++k) row[k] = 100000.0;
            row[chosen] = 0;
            f.optisinanc[n - f.taxa] = chosen;
            continue;
        }
        const int p = f.optisinanc[a - f.taxa];
        double best = LM_INFINITY;
        for (int k = 0; k < kc; ++k) {
            double d = dist(n, k, a, p);
            f.endcellcosts[k] = d < 0 ? LM_INFINITY : d + row[k];
            if (f.endcellcosts[k] < best) best = f.endcellcosts[k];
        }
        int ties = 0;
        for (int k = kc - 1; k >= 0; --k)
            if (f.endcellcosts[k] - best <= 1e-14) f.optcelllist[ties++] = k;
        const int chosen = pick(ties, coords ? coords[n - f.taxa] : nullptr);
        for (int k = 0; k < kc; ++k) row[k] = 100000.0;
        row[chosen] = 0;
        f.optisinanc[n - f.taxa] = chosen;
    }
}

// Nested grids of m points per axis (m the even part of landcells, cells of the sizes shif)
// around every internal node's position, into grid; returns the points per grid.
inline int nest_grid(const frame& f, double (*const* grid)[3], const double shif[3]) {
    const land_point_rec* r = f.r;
    const int m = landcells & ~1, axes = r->dims == 3 ? 3 : 2;
    const int count = axes == 3 ? m * m * m : m * m;
    for (int i = 0; i < f.inner; ++i) {
        const int n = f.nodes[i];
        double(*g)[3] = grid[n - f.taxa];
        const double* o = r->pos[n];
        for (int k = 0; k < count; ++k) {
            int ix = k % m, iy = (k / m) % m, iz = axes == 3 ? k / (m * m) : 0;
            g[k][0] = o[0] - m * shif[0] / 2 + ix * shif[0];
            g[k][1] = o[1] - m * shif[1] / 2 + iy * shif[1];
            g[k][2] = axes == 3 ? o[2] - m * shif[2] / 2 + iz * shif[2] : o[2];
        }
    }
    return count;
}

// The grids of one point: one grid pass, or shake passes on cells randomly up to a fifth
// wider, keeping the positions of the shortest; then nest passes on ever finer nested grids
// until a cell is narrower than min_shift. shif holds the cell sizes, base those of the frame.
// The run gives fill_costs() (the candidate matrix for the cells in shif), grid_pass(),
// length() (the point's length on the tree), store_best() and restore_best() (false: the run
// cannot, and ends) and nest_pass(). Returns false when the run ended so.
struct cell_sizes {
    double &x, &y, &z;
};

template <class Run>
bool shaken_and_nested(Run& run, int shake, int nest, int dims, int stream, const double base[3],
                       cell_sizes shif, double window, int cells, double min_shift) {
    if (shake <= 0) {
        if (use_low_mem_opt) run.fill_costs();
        run.grid_pass();
    } else {
        double best = LM_INFINITY, sx = base[0], sy = base[1], sz = base[2];
        for (int s = 0; s < shake; ++s) {
            int r1 = lm_random(stream), r2 = lm_random(stream), r3 = lm_random(stream);
            shif.x = base[0] + (r1 % 100) * base[0] / 450;
            shif.y = base[1] + (r2 % 100) * base[1] / 450;
            shif.z = base[2] + (r3 % 100) * base[2] / 450;
            run.fill_costs();
            run.grid_pass();
            double len = run.length();
            if (len < best) {
                if (!run.store_best()) return false;
                sx = shif.x, sy = shif.y, sz = shif.z;
                best = len;
            }
        }
        shif.x = sx, shif.y = sy, shif.z = sz;
        if (!run.restore_best()) return false;
    }
    for (int it = 0; it < nest; ++it) {
        shif.x = shif.x * window / cells;
        shif.y = shif.y * window / cells;
        shif.z = shif.z * window / cells;
        if (min_shift > 0 &&
            (shif.x < min_shift || shif.y < min_shift || (dims == 3 && shif.z < min_shift)))
            break;
        run.nest_pass();
    }
    return true;
}

}  // namespace zem::lm_pass
