// The working positions of landmark points while a Wagner tree grows: the first internal node
// at the Fermat point of the first three taxa, and every internal node of the partial tree
// moved to the Fermat point of its neighbours until none moves (the median method). No
// allocation, no output.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstring>

namespace zem {

namespace {

void lm_fermat_for(const land_point_rec* r) {
    fermatpoint = r->dims == 2 ? fermat_point_2d : fermat_point_3d;
    fermat_scale = r->maxdist;
}

lm_point3 lm_at(const double* p) { return lm_point3{p[0], p[1], p[2]}; }

}  // namespace

// The Fermat point is formed on a scratch triple that starts from node ntax + 1's working
// position (the reference of the 3-D search), then copied.
void lm_wagner_add_fermat(int a, int b, int c) {
    for (land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
        if (!r->workpos) continue;
        lm_fermat_for(r);
        double(*w)[3] = r->workpos;
        std::memcpy(w[ntax], w[a], sizeof(double[3]));
        double scratch[3] = {w[ntax + 1][0], w[ntax + 1][1], w[ntax + 1][2]};
        fermatpoint(scratch, lm_at(w[a]), lm_at(w[b]), lm_at(w[c]));
        std::memcpy(w[ntax + 1], scratch, sizeof scratch);
    }
}

void lm_refine_htus_fermat(const int32_t* tree) {
    const int N = tree[ntax];
    for (land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
        if (!r->workpos || r->userwt <= 0 || r->factor == 0 || r->maxdist == 0) continue;
        for (int n = ntax; n < hinod; ++n) ischgd_space[n] = 1;
        lm_fermat_for(r);
        double(*w)[3] = r->workpos;
        for (int pass = 2; pass < maxiters; ++pass) {
            bool moved = false;
            for (int v = N - 1; v > ntax; --v) {
                if (!tree[v] || !ischgd_space[v]) continue;
                const double old[3] = {w[v][0], w[v][1], w[v][2]};
                int up = tree[v];
                if (up == ntax) up = lef[ntax] < ntax ? lef[ntax] : sis[lef[ntax]];
                fermatpoint(w[v], lm_at(w[lef[v]]), lm_at(w[rig[v]]), lm_at(w[up]));
                if (std::fabs(w[v][0] - old[0]) >= itercut || std::fabs(w[v][1] - old[1]) >= itercut ||
                    std::fabs(w[v][2] - old[2]) >= itercut) {
                    moved = true;
                    ischgd_space[tree[v]] = ischgd_space[v] = 1;
                    ischgd_space[lef[v]] = ischgd_space[rig[v]] = 1;
                } else {
                    ischgd_space[v] = 0;
                }
            }
            if (!moved) break;
        }
    }
}

}  // namespace zem
