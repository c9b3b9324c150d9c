// build_weight_table: the fit of each number of extra steps under the concavity in force, or
// under the user's weighting function, for reports and full optimization. The per-search tables
// with a step offset belong to the packing and are not built here.
#include "weights/fit_tables.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "parallel/parallel.h"
#include "search/sectors.h"
#include "weights/weights.h"
#include <algorithm>
#include <climits>

namespace zem {

double* fitf = nullptr;
int globmaxh = 0;

namespace {

bool slave_sector() { return iamslave && slave_running_a_sector; }

// The most extra steps a character can bring into a full optimization. Additive and Sankoff
// characters are not bounded by their maxima here: the additive and state-tree ones are weighted
// column by column, a binary column has at most nt/2 steps, and each column's fit also counts
// the character's internal steps, so those must fit the table too.
long long largest_extra_steps() {
    long long maxh = 1;
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        long long h = static_cast<long long>(cc.internal_steps);
        if (!cc.additive && !cc.sankoff)
            h += static_cast<long long>(cc.max_steps) - cc.min_steps;
        else
            h += nt / 2;
        maxh = std::max(maxh, h);
    }
    return maxh;
}

// The entries of the user weighting function that hold values: the function in use, never
// past what was allocated with the data.
int user_function_entries() {
    long long room = slave_sector() ? userdef_fit_size + 1LL : 3LL * nt / 4 + 1;
    return static_cast<int>(std::max(1LL, std::min<long long>(userdef_fit_size, room)));
}

}  // namespace

int build_weight_table(int use_user_size) {
    long long maxh = slave_sector() ? userdef_fit_size : largest_extra_steps();
    long long base = userdef_fitf && use_user_size ? 3LL * nt / 4 : (nt + 1LL) / 2;
    long long wanted = std::min<long long>(std::max(base, maxh), INT_MAX - 1);
    int h = static_cast<int>(wanted);
    if (ss_recurse_level && globmaxh > 0)
        h = globmaxh;
    else
        globmaxh = h;
    fitf = ram_low_array<double>(static_cast<uint64_t>(h) + 1);
    fitf[0] = 0.0;
    double k = konk;
    if (userdef_weighting_func && userdef_fitf) {
        // Past the entries the function defines, it stays at its last value.
        int defined = user_function_entries();
        for (int i = 1; i <= h; ++i) fitf[i] = userdef_fitf[std::min(i, defined - 1)];
        if (xdovodu_stat) {
            if (xdovodu_eqsteps >= h - 1) xdovodu_eqsteps = h - 2;
            int e = static_cast<int>(xdovodu_eqsteps);
            if (e != xdovodu_eqsteps)
                warn_printf("Weighting function defined only for integer steps --will round "
                            "factor between %i-%i",
                            e, e + 1);
            e = std::max(0, std::min(e, h - 1));
            xdovodu_factor = (fitf[e + 1] - fitf[e]) * xdovodu_user_factor;
        }
        return h;
    }
    if (xdovodu_stat) {
        double e = xdovodu_eqsteps;
        xdovodu_factor = ((e + 1) / (1 + k + e) - e / (k + e)) * xdovodu_user_factor;
    }
    for (int i = 1; i <= h; ++i) fitf[i] = i / (k + i);
    userdef_fit_size = h + 1;
    return h;
}

}  // namespace zem
