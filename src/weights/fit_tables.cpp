// The fit tables of implied weighting: the report form (indexed by extra steps), a scratch copy
// of it for single reports, the search form (offset by steps_offset, with fit differences),
// per-character tables and the reset of the user function. Nothing here takes or releases a
// lock: each form lives as long as the lock its caller puts over it.
#include "weights/fit_tables.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "likelihood/interpolate.h"
#include "parallel/parallel.h"
#include "search/sectors.h"
#include "weights/weights.h"
#include <algorithm>
#include <climits>
#include <cstdio>

namespace zem {

extern const fit_table_row fit_table_calls = {build_weight_table, fit_of, one_extra_step_fit,
                                              build_fit_tables, char_fit_tables};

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
// past what was allocated with the data. The data set of a sector, in a slave or one recursion
// level deeper, has room for the whole function of the tree it comes from.
int user_function_entries() {
    long long room = slave_sector() || ss_recurse_level ? userdef_fit_size + 1LL : 3LL * nt / 4 + 1;
    return static_cast<int>(std::max(1LL, std::min<long long>(userdef_fit_size, room)));
}

// The user function at h extra steps; past its defined part it stays at its last value.
double user_fit(long long h) {
    int defined = user_function_entries();
    return userdef_fitf[std::min<long long>(h, defined - 1)];
}

bool user_function_in_force() { return userdef_weighting_func && userdef_fitf; }

// The size and values of the report form; the caller decides what is stored. eqsteps is the
// constant-weight setting, lowered here when it does not fit the table.
weight_table_rec fill_weight_table(int use_user_size, double* eqsteps) {
    long long maxh = slave_sector() ? userdef_fit_size : largest_extra_steps();
    long long base = userdef_fitf && use_user_size ? 3LL * nt / 4 : (nt + 1LL) / 2;
    long long wanted = std::min<long long>(std::max(base, maxh), INT_MAX - 1);
    int h = static_cast<int>(wanted);
    if (ss_recurse_level && globmaxh > 0) h = globmaxh;
    weight_table_rec t{ram_low_array<double>(static_cast<uint64_t>(h) + 1), h, 0.0};
    t.fit[0] = 0.0;
    if (user_function_in_force()) {
        for (int i = 1; i <= h; ++i) t.fit[i] = user_fit(i);
        if (xdovodu_stat) {
            if (*eqsteps >= h - 1) *eqsteps = h - 2;
            int e = static_cast<int>(*eqsteps);
            if (e != *eqsteps)
                warn_printf("Weighting function defined only for integer steps --will round "
                            "factor between %i-%i",
                            e, e + 1);
            e = std::max(0, std::min(e, h - 1));
            t.xfactor = (t.fit[e + 1] - t.fit[e]) * xdovodu_user_factor;
        }
        return t;
    }
    double k = konk;
    if (xdovodu_stat) {
        double e = *eqsteps;
        t.xfactor = ((e + 1) / (1 + k + e) - e / (k + e)) * xdovodu_user_factor;
    }
    for (int i = 1; i <= h; ++i) t.fit[i] = i / (k + i);
    return t;
}

}  // namespace

double fit_of(int64_t h) {
    if (h <= 0) return 0.0;
    if (fitf && h <= globmaxh) return fitf[h];
    if (userdef_weighting_func && fitf && globmaxh >= 0) return fitf[globmaxh];
    double x = static_cast<double>(h);
    return x / (konk + x);
}

double one_extra_step_fit() { return user_function_in_force() ? user_fit(1) : 1.0 / (konk + 1.0); }

int build_weight_table(int use_user_size) {
    weight_table_rec t = fill_weight_table(use_user_size, &xdovodu_eqsteps);
    fitf = t.fit;
    if (!ss_recurse_level || globmaxh <= 0) globmaxh = t.h;
    if (xdovodu_stat) xdovodu_factor = t.xfactor;
    if (!user_function_in_force()) userdef_fit_size = t.h + 1;
    return t.h;
}

weight_table_rec scratch_weight_table(int use_user_size) {
    double eqsteps = xdovodu_eqsteps;
    return fill_weight_table(use_user_size, &eqsteps);
}

void build_fit_tables(const fit_slot_rec* slots, int nslots, int ntax) {
    long long entries;
    if (!slave_sector()) {
        int offset = 0;
        long long r = 0;
        for (int i = 0; i < nslots; ++i) {
            offset = std::max<int>(offset, slots[i].min_steps);
            r = std::max<long long>(r, static_cast<long long>(slots[i].base_steps) -
                                           slots[i].min_steps);
        }
        steps_offset = offset;
        entries = steps_offset + 1LL + ntax + r;
    } else if (multik_is_on) {
        entries = ss_recurse_level && search_fit_entries > 0
                      ? search_fit_entries
                      : ntax + steps_offset + 1LL + userdef_fit_size;
    } else {
        steps_offset = 0;
        entries = userdef_fit_size + 1LL + ntax;
    }
    // Room for one step beyond the offset, whatever the slots say.
    entries = std::min<long long>(std::max<long long>(entries, steps_offset + 2LL), INT_MAX - 1);
    search_fit_entries = static_cast<int>(entries);
    uint64_t n = static_cast<uint64_t>(entries);
    search_fitf = ram_low_array_zero<double>(n);
    fitdiff_table = ram_low_array_zero<double>(n);
    bool user = user_function_in_force();
    for (long long i = steps_offset + 1LL; i < entries; ++i) {
        long long h = i - steps_offset;
        search_fitf[i] = user ? user_fit(h) : h / (konk + h);
        fitdiff_table[i - 1] = search_fitf[i] - search_fitf[i - 1];
    }
    xfitf = xfitdif = nullptr;
    if (!xdovodu_stat) return;
    if (user) {
        long long e = static_cast<long long>(xdovodu_eqsteps);
        e = std::max(0LL, std::min(e, entries - 2 - steps_offset));
        xdovodu_factor = (search_fitf[e + steps_offset + 1] - search_fitf[e + steps_offset]) *
                         xdovodu_user_factor;
    } else {
        double e = xdovodu_eqsteps, k = konk;
        xdovodu_factor = ((e + 1) / (1 + k + e) - e / (k + e)) * xdovodu_user_factor;
    }
    xfitf = ram_low_array_zero<double>(n);
    xfitdif = ram_low_array_zero<double>(n);
    for (long long i = steps_offset + 1LL; i < entries; ++i) {
        xfitf[i] = (i - steps_offset) * xdovodu_factor;
        xfitdif[i - 1] = xdovodu_factor;
    }
}

int char_fit_tables(double** out_fit, int c, double** out_diff) {
    *out_fit = nullptr;
    if (out_diff) *out_diff = nullptr;
    const char_code_rec& cc = charcodes[c];
    if (!cc.active) return 0;
    if (xdovodu_fixwt_user && xdovodu_fixwt_user[c]) return 0;
    if (xdovodu_isinset_true && xdovodu_isinset_true[c] >= 0) return 0;
    long long nn = std::max<long long>(1, static_cast<long long>(cc.max_steps) +
                                              static_cast<long long>(cc.internal_steps) + 1);
    int n = static_cast<int>(std::min<long long>(nn, INT_MAX / 2));
    double kc = multik_userk ? multik_userk[c] : -1.0;
    double* t = ram_low_array_zero<double>(static_cast<uint64_t>(n));
    if (!user_function_in_force()) {
        if (n > 1) t[1] = 1 / (konk + 1);
        for (int j = 2; j < n; ++j)
            t[j] = kc < 0 ? j / (konk + j) : j / (kc + j) * (kc + 1) / (konk + 1);
    } else {
        // The user function stretched along the step axis: a concavity below the reference
        // makes each step of the function last longer.
        double s = kc < 0 ? 1.0 : konk / kc;
        // Past its defined part the function is flat: no need to tabulate further.
        long long m = std::max(1LL, static_cast<long long>(n * s));
        m = std::min<long long>(m, user_function_entries() + 2LL);
        char* mark = ram_low_mark();
        double* b = ram_low_array<double>(static_cast<uint64_t>(m) + 1);
        for (long long j = 0; j <= m; ++j) b[j] = user_fit(j + 1) - user_fit(j);
        if (n > 1) t[1] = 1.0;
        for (int j = 1; j + 1 < n; ++j)
            t[j + 1] = t[j] + interpolate_at(b, static_cast<int>(m + 1), j * s);
        ram_release_low(mark);  // the step costs only; t was taken before them
    }
    if (!out_diff) {
        *out_fit = t;
        return n;
    }
    int o = steps_offset;
    uint64_t len = static_cast<uint64_t>(o) + static_cast<uint64_t>(n);
    double* fit = ram_low_array_zero<double>(len);
    double* diff = ram_low_array_zero<double>(len);
    for (int j = 0; j < n; ++j) fit[o + j] = t[j];
    for (uint64_t i = 0; i + 1 < len; ++i) diff[i] = fit[i + 1] - fit[i];
    *out_fit = fit;
    *out_diff = diff;
    return static_cast<int>(len);
}

}  // namespace zem
