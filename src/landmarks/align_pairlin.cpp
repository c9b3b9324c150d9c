// Pairwise-linear alignment: each taxon's configuration is fitted to a reference taxon's by
// the least weighted sum of distances, by line searches of turn and shift in 2-D and by step
// searches over tabulated turns and growing and shrinking shifts in 3-D, with optional sizing
// (repeated medians of distance ratios, then a search over the scale).
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cmath>
#include <cstring>

namespace zem {

// Fits one taxon at a time to a reference by moving its points in a working table and keeping the
// moves that lower the distance. lmalign_pairlin picks the reference, sets up the table, the
// centres and two saved copies, runs the 2-D or 3-D cycle for the taxa, then writes the table
// back. The cycles repeat turns, shifts and, with sizing on, scale changes until the gain is
// negligible. bespoints holds the state that the step and line searches return to,
// lmpl_scale_saved that of the scale search, so both must be allocated before a cycle runs.
double (*bespoints)[3] = nullptr;

namespace {

// The second saved copy, of the scale search.
double (*lmpl_scale_saved)[3] = nullptr;

// Only the first coordinate is tested, so a missing landmark has to carry its marker there.
inline bool lmpl_present(const double* p) { return p[0] >= LM_MISSING_BELOW; }

void lmpl_copy(double (*dst)[3], const double (*src)[3], int n) { std::memcpy(dst, src, sizeof(double[3]) * n); }

// The objective of a taxon's dimension: the summed distance in 2-D, the mean root-weighted
// distance in 3-D.
double lmpl_objective(int r, int t, int conf) {
    int n = gnumrecs[conf];
    return landims[conf] == 2 ? lmalign_conf_dist(r, t, n, conf) : lmalign_pair_dist(r, t, n);
}

// Scales about the origin, not the taxon's centre. Missing points are passed over so that their
// marker value is not scaled.
void lmpl_multiply(int t, int n, double s) {
    double(*p)[3] = tot_land_matrix[t];
    for (int i = 0; i < n; ++i)
        if (lmpl_present(p[i])) p[i][0] *= s, p[i][1] *= s, p[i][2] *= s;
}

// Twice the absolute weighted mean offset of t from r on axis u over the shared landmarks
// (-1 when they share none).
double lmpl_offset(const double (*t)[3], const double (*r)[3], int n, int u) {
    double sum = 0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (!lmpl_present(t[i]) || !lmpl_present(r[i])) continue;
        sum += lmalign_weight(global_conf, i) * (t[i][u] - r[i][u]);
        ++k;
    }
    // The divisor is the count of shared landmarks, not the sum of weights. With weights of 1,
    // offsets of 0.3 and 0.1 average 0.2 and give 0.4.
    return k ? 2 * std::fabs(sum / k) : -1;
}

// --- The 3-D step searches: a trial is kept when it lowers the best by 1e-12 or more. ------

struct lmpl_trial {
    // best is the objective of the points held in bespoints, and centre is t's centre in that same
    // state. save() must run before the first judge(), which restores from both.
    int r, t, n, conf;
    double best;
    double centre[3];
    void save() {
        lmpl_copy(bespoints, tot_land_matrix[t], n);
        for (int d = 0; d < 3; ++d) centre[d] = centerpts[t][d];
    }
    // Keeps or undoes the move just made; true when kept.
    bool judge() {
        double d = lmpl_objective(r, t, conf);
        // The margin refuses ties and gains at rounding level, so loops that repeat a kept move
        // come to an end.
        if (d + 1e-12 <= best) {
            best = d;
            save();
            return true;
        }
        lmpl_copy(tot_land_matrix[t], bespoints, n);
        for (int k = 0; k < 3; ++k) centerpts[t][k] = centre[k];
        return false;
    }
};

// Repeats an index while it helps, then tries its negative, then the next index: 1, -1, 2, -2 and
// so on to -19.
int lmpl_rotation_steps(lmpl_trial& tr, void (*rotate)(int, int)) {
    int k = 1, changed = 0;
    bool first = true;
    while (k <= 19) {
        rotate(k, tr.t);
        if (tr.judge()) {
            changed = 1;
            continue;
        }
        if (first) {
            k = -k;
            first = false;
        } else {
            // Both signs have failed and k is negative here, so -3 leads to 4.
            k = 1 - k;
            first = true;
        }
    }
    return changed;
}

// Walks along axis u in steps that grow on success and shrink on failure. The saved copy must be
// current, since the first step is measured from it.
int lmpl_shift_steps(lmpl_trial& tr, int u) {
    double step = lmpl_offset(bespoints, tot_land_matrix[tr.r], tr.n, u);
    // The floor also covers the -1 returned when no landmark is shared.
    if (step < 0.02) step = 0.02;
    int run = 0, changed = 0;
    bool first = true;
    for (;;) {
        double v[3] = {0, 0, 0};
        v[u] = step;
        lmalign_shift_conf(v[0], v[1], v[2], tr.t);
        if (tr.judge()) {
            changed = 1;
            // Three kept moves in a row double the step, sign included: -0.02 becomes -0.04.
            if (++run % 3 == 0) step *= 2;
            continue;
        }
        run = 0;
        if (first) {
            if (std::fabs(step) < 1e-8) break;
            step = -step;
            first = false;
        } else {
            // Both directions failed, so the size halves and the positive side is tried first
            // again. From 0.02, 21 halvings without success end the search.
            step = std::fabs(step) / 2;
            if (step < 1e-8) break;
            first = true;
        }
    }
    return changed;
}

}  // namespace

static int lmpl_step_shift(int r, int t, int n, double* f0, int u) {
    // *f0 must be the objective of t as it now stands, because the trial takes it as the best to
    // beat.
    lmpl_trial tr{r, t, n, global_conf, *f0, {0, 0, 0}};
    tr.save();
    int changed = lmpl_shift_steps(tr, u);
    *f0 = tr.best;
    return changed;
}
int lmalign_step_shiftx(int r, int t, int n, double* f0) { return lmpl_step_shift(r, t, n, f0, 0); }
int lmalign_step_shifty(int r, int t, int n, double* f0) { return lmpl_step_shift(r, t, n, f0, 1); }
int lmalign_step_shiftz(int r, int t, int n, double* f0) { return lmpl_step_shift(r, t, n, f0, 2); }

// Tries growth only, 5% at a time and compounding, for at most 100 steps. Shrinking is left to
// lmalign_scale_search.
int lmalign_grow_search(int r, int t, int n, double* f0) {
    lmpl_trial tr{r, t, n, global_conf, *f0, {0, 0, 0}};
    tr.save();
    int changed = 0;
    for (int i = 0; i < 100; ++i) {
        lmpl_multiply(t, n, 1.05);
        if (lmpl_objective(r, t, global_conf) < 1e-11) break;
        if (!tr.judge()) break;
        changed = 1;
    }
    *f0 = tr.best;
    return changed;
}

// Tries enlarging by 1 + s, and shrinking by 1 - s only if no enlargement helped, then halves s.
// From 0.05 the last size tried is about 1.2e-5. The configuration comes from gcurconf, which must
// be set beforehand.
int lmalign_scale_search(int r, int t, double* f0) {
    int conf = gcurconf, n = gnumrecs[conf];
    lmpl_copy(lmpl_scale_saved, tot_land_matrix[t], n);
    double d0 = lmpl_objective(r, t, conf), best = d0, s = 0.05;
    auto trial = [&](double factor) {
        lmpl_multiply(t, n, factor);
        double d = lmpl_objective(r, t, conf);
        if (d < best) {
            best = d;
            lmpl_copy(lmpl_scale_saved, tot_land_matrix[t], n);
            return true;
        }
        // Going back to the best points makes each factor apply to them and not to a rejected
        // trial.
        lmpl_copy(tot_land_matrix[t], lmpl_scale_saved, n);
        return false;
    };
    for (;;) {
        bool grew = false;
        while (trial(1 + s)) {
            grew = true;
            if (s <= 1e-5) break;
        }
        if (s <= 1e-5) break;
        if (!grew)
            while (trial(1 - s))
                if (s <= 1e-5) break;
        if (s <= 1e-5) break;
        s /= 2;
        if (s <= 1e-5) break;
    }
    lmpl_copy(tot_land_matrix[t], lmpl_scale_saved, n);
    *f0 = lmpl_objective(r, t, conf);
    return *f0 != d0;
}

// Brings t to the size of r by the repeated median of distance ratios: if t's distances are half
// of r's, s is 2.
void sizeado_3D(int r, int t) {
    const double(*pr)[3] = tot_land_matrix[r];
    double(*pt)[3] = tot_land_matrix[t];
    if (!pr || !pt) return;
    int n = lmalign_points;
    char* mark = ram_low_mark();
    auto* R = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    auto* T = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    auto* inner = ram_low_array<double>(static_cast<uint64_t>(n));
    auto* outer = ram_low_array<double>(static_cast<uint64_t>(n));
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (lmpl_present(pr[i]) && lmpl_present(pt[i])) {
            // Shared landmarks are packed together, so that index m means the same landmark in
            // both lists.
            for (int d = 0; d < 3; ++d) R[m][d] = pr[i][d], T[m][d] = pt[i][d];
            ++m;
        }
    // Fewer than two shared landmarks give no ratio: the size stays.
    double s = m < 2 ? 1.0 : lmalign_repeated_ratio(R, T, m, inner, outer, true);
    // Only the scratch lists taken since mark are given up; s is a plain number and outlives them.
    ram_release_low(mark);
    if (!centerpts) error_exit("OOPS!! ... internal error, sizeado_3D called without allocating centerpts");
    // The centre is scaled about the origin like the points, so it keeps its place among them.
    for (int d = 0; d < 3; ++d) centerpts[t][d] *= s;
    lmpl_multiply(t, n, s);
}

void lmalign_pairlin_2d(int r, int t, int n, int conf) {
    double f0 = lmalign_conf_dist(r, t, n, conf);
    for (;;) {
        double prev = f0;
        int changed = 0;
        if (!skip_angling) changed += lmalign_rot_line_search(r, t, &f0, conf, lmalign_rotate_z);
        changed += lmalign_shiftx_line_search(r, t, &f0, conf);
        changed += lmalign_shifty_line_search(r, t, &f0, conf);
        if (lmalign_resize) changed += lmalign_scale_search(r, t, &f0);
        // A fall from 10 to 9.999996 is a relative gain of 4e-7 and stops the cycle, as does a
        // rise. Testing prev first avoids dividing by zero.
        if (!changed || prev <= 0 || (prev - f0) / prev < 5e-7) break;
    }
}

void lmalign_pairlin_3d_cycle(int r, int t, int n) {
    lmpl_trial tr{r, t, n, global_conf, lmalign_pair_dist(r, t, n), {0, 0, 0}};
    tr.save();
    for (;;) {
        double prev = tr.best;
        int changed = 0;
        // The grow search keeps its best in the saved copy, as the other searches do.
        if (lmalign_resize) changed += lmalign_grow_search(r, t, n, &tr.best);
        if (!skip_angling) {
            changed += lmpl_rotation_steps(tr, lmalign_rotate_x);
            changed += lmpl_rotation_steps(tr, lmalign_rotate_y);
            changed += lmpl_rotation_steps(tr, lmalign_rotate_z);
        }
        for (int u = 0; u < 3; ++u) changed += lmpl_shift_steps(tr, u);
        if (lmalign_resize) {
            changed += lmalign_scale_search(r, t, &tr.best);
            // The scale search keeps its result outside bespoints. Without this save, the next
            // refused move would bring back the points from before the scaling.
            tr.save();
        }
        if (!changed || prev <= 0 || (prev - tr.best) / prev < 5e-7) break;
    }
    lmpl_copy(tot_land_matrix[t], bespoints, n);
}

void lmalign_pairlin_3d(int r, int conf) {
    int n = gnumrecs[conf];
    for (int t = 0; t < nt; ++t) {
        // The first landmark stands for the whole configuration, as it does in
        // lmalign_reference_for.
        if (t == r || !tot_land_matrix[t] || !lmpl_present(tot_land_matrix[t][0])) continue;
        if (lmalign_resize) sizeado_3D(r, t);
        lmalign_pairlin_3d_cycle(r, t, n);
    }
}

int lmalign_pairlin(int ref, int conf) {
    ref = lmalign_reference_for(ref, conf);
    // No taxon can serve as reference, so nothing has been allocated or moved yet.
    if (ref < 0) return 0;
    char* mark = ram_low_mark();
    int n = gnumrecs[conf];
    lmalign_node_table(conf, nt, false);
    bespoints = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    lmpl_scale_saved = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    centerpts = ram_low_array<double[3]>(static_cast<uint64_t>(nt));
    lmalign_centroids(nt, n);
    // lmalign_scale_search reads this instead of taking the configuration as an argument.
    gcurconf = conf;
    if (landims[conf] == 3) {
        lmalign_pairlin_3d(ref, conf);
    } else {
        for (int t = 0; t < nt; ++t) {
            if (t == ref || !tot_land_matrix[t]) continue;
            if (lmalign_resize) sizeado_3D(ref, t);
            lmalign_pairlin_2d(ref, t, n, conf);
        }
    }
    // The fitted points must be copied out before the release below gives up the working memory.
    lmalign_write_back(conf);
    ram_release_low(mark);
    // The pointers are cleared so that none is left pointing into released memory; sizeado_3D
    // tests centerpts for null.
    tot_land_matrix = nullptr;
    centerpts = nullptr;
    bespoints = lmpl_scale_saved = nullptr;
    return 0;
}

}  // namespace zem
