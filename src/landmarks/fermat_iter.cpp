// The Fermat refinement of a point's positions on a tree: nodes of three neighbours move to
// their Fermat point, nodes of more to a geometric median found by a coordinate search, until
// nothing moves. The tree's working form must be built.
#include "data/data.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "trees/treebuf.h"
#include <cmath>

namespace zem {

double itercut = 1e-6;
int maxiters = 100000;
static double gloxmin, gloxmax, gloymin, gloymax, glozmin, glozmax;

static double lm_pos_dist(const land_point_rec* r, const double* a, const double* b) {
    return lm_distance_3d(a[0], a[1], r->dims == 3 ? a[2] : 0, b[0], b[1], r->dims == 3 ? b[2] : 0);
}

// The neighbour that stands for the ancestor: across the basal branch, the node's sister.
static int lm_upper_neighbour(int n, int anc) {
    if (anc != nt) return anc;
    int c = lef[nt];
    return c == n ? sis[n] : c;
}

// A terminal without data, across the basal branch too, pulls the node nowhere.
static double lm_median_objective(const land_point_rec* r, int n, int up, const double* p) {
    const bool up_present = up >= nt || (up >= 0 && r->pos[up][0] >= LM_MISSING_BELOW);
    double f = up_present ? lm_pos_dist(r, p, r->pos[up]) : 0.0;
    for (int c = lef[n]; c >= 0; c = sis[c])
        if (c >= nt || r->pos[c][0] >= LM_MISSING_BELOW) f += lm_pos_dist(r, p, r->pos[c]);
    return f;
}

void lm_fermat_pass(const land_point_rec* r, int node, int anc, double* pos) {
    int up = lm_upper_neighbour(node, anc);
    double start[3] = {pos[0], pos[1], pos[2]};
    double f0 = lm_median_objective(r, node, up, pos);
    double d = 20, cycle = f0, tol = itercut / 10000;
    double lo[3] = {gloxmin, gloymin, glozmin}, hi[3] = {gloxmax, gloymax, glozmax};
    for (int guard = 0; guard < 10000; ++guard) {
        for (int a = 0; a < 3; ++a) {
            double step = (hi[a] - lo[a]) / d, dir = 1;
            for (int tries = 0; tries < 200; ++tries) {
                double f = lm_median_objective(r, node, up, pos);
                pos[a] += dir * step;
                double f2 = lm_median_objective(r, node, up, pos);
                while (f2 < f) {
                    f = f2;
                    pos[a] += dir * step;
                    f2 = lm_median_objective(r, node, up, pos);
                }
                if (f2 - f < tol) break;
                double old = dir;
                step /= 2;
                dir = -dir;
                pos[a] -= old * step;
            }
        }
        double f1 = lm_median_objective(r, node, up, pos);
        d += 1;
        if (f1 - cycle < itercut / 1000) {
            if (f1 > f0)
                for (int a = 0; a < 3; ++a) pos[a] = start[a];
            return;
        }
        cycle = f1;
    }
}

static lm_point3 lm_as_point(const double* p) { return lm_point3{p[0], p[1], p[2]}; }

double lm_iterate_fermat(const int32_t* tree, land_point_rec* r) {
    char* mark = ram_low_mark();
    uint8_t* flag = ram_low_array<uint8_t>(static_cast<uint64_t>(nodz) + 1);
    for (int n = 0; n < nodz; ++n) flag[n] = 1;
    gloxmin = r->xmin, gloxmax = r->xmax, gloymin = r->ymin, gloymax = r->ymax;
    glozmin = r->zmin, glozmax = r->zmax;
    int inner = 0;
    for (int i = nt; i < tree[nt]; ++i)
        if (i == nt || tree[i]) ++inner;
    for (int pass = 1; pass < maxiters; ++pass) {
        bool moved = false;
        for (int i = inner - 1; i > 0; --i) {
            int n = nodlist[i];
            int a = tree[n];
            if (!a || !flag[n]) continue;
            double* p = r->pos[n];
            double old[3] = {p[0], p[1], p[2]};
            if (nodfork[n] <= 2) {
                int c1 = lef[n], c2 = c1 >= 0 ? sis[c1] : -1, up = lm_upper_neighbour(n, a);
                if (c2 < 0 || up < 0) continue;
                dofermatpoint(p, lm_as_point(r->pos[c1]), lm_as_point(r->pos[c2]),
                              lm_as_point(r->pos[up]));
            } else {
                lm_fermat_pass(r, n, a, p);
            }
            if (std::fabs(p[0] - old[0]) < itercut && std::fabs(p[1] - old[1]) < itercut &&
                std::fabs(p[2] - old[2]) < itercut) {
                flag[n] = 0;
                continue;
            }
            flag[n] = 1;
            flag[a] = 1;
            // Across the basal branch the sister is the neighbour that must be looked at again.
            if (a == nt) flag[lm_upper_neighbour(n, a)] = 1;
            for (int c = lef[n]; c >= 0; c = sis[c]) flag[c] = 1;
            moved = true;
        }
        if (!moved) break;
    }
    double len = lm_tree_length_of_point(tree, r);
    ram_release_low(mark);
    return len;
}

}  // namespace zem
