// The landmark estimates of swapping: each point measured once per clip on the divided tree
// (the stored positions iterated to Fermat points around the gap), and each destination
// estimated from the few positions around the new junction, less the tolerance margin. Also
// the split of an estimated change into increase and decrease. No allocation, no output.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/onclip_diff.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>

namespace zem {

uint8_t* ischgd_space = nullptr;

namespace {

bool lm_present(const land_point_rec* r, int n) { return r->workpos[n][0] >= LM_MISSING_BELOW; }

double lm_wdist(const land_point_rec* r, int a, int b) {
    const double *p = r->workpos[a], *q = r->workpos[b];
    bool three = r->dims == 3;
    return lm_distance_3d(p[0], p[1], three ? p[2] : 0, q[0], q[1], three ? q[2] : 0);
}

// The distance of two nodes when both are present, else 0.
double lm_dist_if(const land_point_rec* r, int a, int b) {
    return lm_present(r, a) && lm_present(r, b) ? lm_wdist(r, a, b) : 0;
}

bool lm_scored(const land_point_rec* r) {
    return r->workpos && r->userwt > 0 && r->maxdist != 0 && r->factor != 0;
}

// The set class of a character under extended implied weighting: 2 in a set, 1 fixed weight.
int lm_move_class(int ch) {
    if (!(dovodu && xdovodu_stat)) return 0;
    if (xdovodu_isinset_true && xdovodu_isinset_true[ch] >= 0) return 2;
    return xdovodu_fixwt_user && xdovodu_fixwt_user[ch] ? 1 : 0;
}

void lm_select_fermat(const land_point_rec* r) {
    fermatpoint = r->dims == 2 ? fermat_point_2d : fermat_point_3d;
    fermat_scale = r->maxdist;
}

void lm_copy3(double* to, const double* from) { to[0] = from[0], to[1] = from[1], to[2] = from[2]; }

bool lm_moved(const land_point_rec* r, const double* a, const double* b) {
    int axes = r->dims == 3 ? 3 : 2;
    for (int i = 0; i < axes; ++i)
        if (std::fabs(a[i] - b[i]) >= itercut) return true;
    return false;
}

}  // namespace

double lm_fermat_star(land_point_rec* r, int a, int b, int e, int x) {
    double(*w)[3] = r->workpos;
    fermatpoint(w[x], {w[a][0], w[a][1], w[a][2]}, {w[b][0], w[b][1], w[b][2]},
                {w[e][0], w[e][1], w[e][2]});
    double sum = 0;
    for (int n : {a, b, e})
        if (lm_present(r, n)) sum += lm_wdist(r, n, x);
    return sum;
}

double lm_divided_length(const int32_t* tree, land_point_rec* r, int c) {
    const int root = ntax, x = tree[c];
    const bool inner = c >= ntax;
    for (int n = 0; n < hinod; ++n) ischgd_space[n] = 1;
    for (int n = ntax; n < hinod; ++n) lm_copy3(r->workpos[n], r->storedpos[n - ntax]);
    for (int pass = 1; pass < maxiters; ++pass) {
        bool any = false;
        for (int n = ntax + 1; n < hinod; ++n) {
            if (n == c || n == x || !tree[n] || !ischgd_space[n]) continue;
            int e = tree[n];
            if (e == c && inner)
                e = sis[n];
            else if (e == root)
                e = lef[root] >= ntax ? sis[lef[root]] : lef[root];
            double old[3];
            lm_copy3(old, r->workpos[n]);
            lm_fermat_star(r, lef[n], rig[n], e, n);
            if (!lm_moved(r, old, r->workpos[n])) {
                ischgd_space[n] = 0;
                continue;
            }
            any = true;
            ischgd_space[tree[n]] = ischgd_space[n] = 1;
            ischgd_space[lef[n]] = ischgd_space[rig[n]] = 1;
            if (tree[n] == c && inner) ischgd_space[sis[n]] = 1;
        }
        if (!any) break;
    }
    double len = 0;
    for (int n = hinod - 1; n >= 1; --n) {
        int p = tree[n];
        if (p <= 0 || n == root || n == c || n == x) continue;
        if (n < ntax && p == root) continue;
        if (inner && n == lef[c]) continue;
        if (!lm_present(r, n)) continue;
        if (p == c)
            len += lm_dist_if(r, n, sis[n]);
        else if (p == root)
            len += lm_dist_if(r, lef[root], rig[root]);
        else
            len += lm_wdist(r, n, p);
    }
    return len;
}

double lm_clip_estimate(const int32_t* tree, int c, int s) {
    if (plandsch_errmarg >= 1) return 0.5;
    int r = c < ntax ? c : lef[c];
    land_point_rec* rec = landlist;
    for (int k = 0; k < actlandnc; rec += schgnumrecs[k], ++k) {
        lm_select_fermat(rec);
        int ch = rec->charnum;
        char_code_rec& cc = charcodes[ch];
        int cls = lm_move_class(ch);
        if (dovodu && xdovodu_stat) cc.score = cc.real_steps = 0;
        double acc = 0;
        for (int j = 0; j < schgnumrecs[k]; ++j) {
            land_point_rec* pt = rec + j;
            if (!lm_scored(pt)) continue;
            double m = dovodu ? 1.0 : pt->factor * pt->userwt * cc.weight;
            double v = lm_divided_length(tree, pt, c) * m;
            if (dovodu && cls == 0) {
                v = std::max(0.0, v - pt->minimum);
                pt->divscore = v;
            } else {
                pt->divscore = v;
                if (cls == 1) v *= pt->userwt;
            }
            acc += v;
        }
        cc.real_steps = acc;
        homoinddiv[k] = acc;
    }
    if (dovodu && xdovodu_stat) lm_sets_score();
    double saved = plandsch_errmarg;
    plandsch_errmarg = 0;
    double e = lm_move_estimate(tree, c, r, s);
    plandsch_errmarg = saved;
    return e;
}

// The geometric change of one point when the clade of c, attached by r, goes on the branch
// above d; the union node (and an inner c) take the estimated junction.
static double lm_point_change(const int32_t* tree, land_point_rec* pt, int c, int r, int d) {
    const int x = tree[c];
    const int q = tree[r] == c ? sis[r] : tree[r];
    const int a = tree[d] == ntax ? sis[d] : tree[d];
    auto has = [&](int n) { return lm_present(pt, n); };
    if (d == 0) {
        // For a terminal c, q is the union node itself: the branch is measured once the star
        // has moved it (the star first, whatever order a compiler gives the operands).
        const double star = lm_fermat_star(pt, 0, r, q, x);
        return star - lm_dist_if(pt, r, q);
    }
    if (c >= ntax) {
        if (has(r) && has(d) && has(q) && has(a)) {
            double t = lm_steiner2_tree(pt, pt->workpos[x], pt->workpos[c], pt->workpos[d],
                                        pt->workpos[a], pt->workpos[r], pt->workpos[q]);
            return t - lm_wdist(pt, r, q) - lm_wdist(pt, d, a);
        }
        if (has(r)) return lm_fermat_star(pt, a, r, q, x) - (has(q) ? lm_wdist(pt, r, q) : 0);
        if (has(d)) return lm_fermat_star(pt, d, a, q, x) - (has(a) ? lm_wdist(pt, d, a) : 0);
        return lm_dist_if(pt, q, a);
    }
    if (!has(r)) return 0;
    if (has(d)) return lm_fermat_star(pt, c, d, a, x) - (has(a) ? lm_wdist(pt, d, a) : 0);
    return has(a) ? lm_wdist(pt, c, a) : 0;
}

double lm_move_estimate(const int32_t* tree, int c, int r, int d) {
    if (plandsch_errmarg >= 1) return 0.0;
    double total = 0;
    land_point_rec* rec = landlist;
    for (int k = 0; k < actlandnc; rec += schgnumrecs[k], ++k) {
        lm_select_fermat(rec);
        int ch = rec->charnum;
        const char_code_rec& cc = charcodes[ch];
        int cls = lm_move_class(ch);
        double kk, e;
        lm_concavity(ch, kk, e);
        double acc = 0;
        for (int j = 0; j < schgnumrecs[k]; ++j) {
            land_point_rec* pt = rec + j;
            if (!lm_scored(pt)) continue;
            double g = lm_point_change(tree, pt, c, r, d);
            double dv = pt->divscore, delta;
            if (!dovodu) {
                delta = g * pt->factor * pt->userwt * cc.weight;
                total += delta;
            } else if (cls == 0) {
                delta = g;
                double n = std::max(0.0, dv + delta);
                total += pt->iwweight * (n / (kk + n) - dv / (kk + dv)) * e;
            } else {
                delta = cls == 1 ? g * pt->userwt : g;
            }
            pt->newscore = dv + delta;
            acc += delta;
        }
        homoindnew[k] = homoinddiv[k] + acc;
    }
    if (dovodu && xdovodu_stat) total += lm_sets_change_estimate();
    if (plandsch_errmarg == 0) return total;
    double t = total - plandsch_errmarg * total;
    return t >= 0 ? t : 0;
}

namespace {

// The distance between the segments p0-p1 and q0-q1 (a segment may be a single point), over
// `axes` coordinates: the closest points by the clamped parameters of both segments.
double lm_segment_gap(int axes, const double* p0, const double* p1, const double* q0,
                      const double* q1) {
    double d1[3] = {0, 0, 0}, d2[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    for (int i = 0; i < axes; ++i) {
        d1[i] = p1[i] - p0[i];
        d2[i] = q1[i] - q0[i];
        w[i] = p0[i] - q0[i];
    }
    auto dot = [axes](const double* u, const double* v) {
        double s = 0;
        for (int i = 0; i < axes; ++i) s += u[i] * v[i];
        return s;
    };
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, w);
    double s = 0, t = 0;
    if (a <= 0 && e <= 0) {
        s = t = 0;
    } else if (a <= 0) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = dot(d1, w);
        if (e <= 0) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = dot(d1, d2), den = a * e - b * b;
            s = den > 0 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    double g2 = 0;
    for (int i = 0; i < axes; ++i) {
        const double g = w[i] + d1[i] * s - d2[i] * t;
        g2 += g * g;
    }
    return std::sqrt(g2);
}

// A floor of lm_point_change: a junction S on the branch a-b and the rest of the star or of
// the second junction reached across the gap D between the branch and the other segment
// cost at least max(0, D - (|a - b| + the other segment's length) / 2) beyond the two branch
// lengths (the two edges round a junction measure at least the larger of their branch's
// length and twice the junction's distance from it; the least over those distances is the
// floor). Every other situation changes by 0 or more.
double lm_point_change_floor(const int32_t* tree, const land_point_rec* pt, int c, int r, int d) {
    const int q = tree[r] == c ? sis[r] : tree[r];
    const int a = tree[d] == ntax ? sis[d] : tree[d];
    auto has = [&](int n) { return lm_present(pt, n); };
    const double(*w)[3] = pt->workpos;
    const int axes = pt->dims == 3 ? 3 : 2;
    auto seg = [&](int u, int v) {
        double l2 = 0;
        for (int i = 0; i < axes; ++i) l2 += (w[u][i] - w[v][i]) * (w[u][i] - w[v][i]);
        return std::sqrt(l2);
    };
    double gap, lengths;
    if (d == 0) {
        if (!(has(0) && has(r) && has(q))) return 0;
        gap = lm_segment_gap(axes, w[0], w[0], w[r], w[q]);
        lengths = seg(r, q);
    } else if (c >= ntax) {
        if (!(has(r) && has(d) && has(q) && has(a))) return 0;
        gap = lm_segment_gap(axes, w[d], w[a], w[r], w[q]);
        lengths = seg(d, a) + seg(r, q);
    } else {
        if (!(has(r) && has(d) && has(a))) return 0;
        gap = lm_segment_gap(axes, w[c], w[c], w[d], w[a]);
        lengths = seg(d, a);
    }
    const double g = gap - lengths / 2;
    // Rounding of the estimate's own sums is far below this share.
    return g > 0 ? g - 1e-9 * (gap + lengths) : 0;
}

}  // namespace

bool lm_move_estimate_floor(const int32_t* tree, int c, int r, int d, double& floor) {
    floor = 0;
    if (plandsch_errmarg >= 1 || (dovodu && xdovodu_stat)) return false;
    double total = 0;
    const land_point_rec* rec = landlist;
    for (int k = 0; k < actlandnc; rec += schgnumrecs[k], ++k) {
        const int ch = rec->charnum;
        const char_code_rec& cc = charcodes[ch];
        double kk = 0, e = 1;
        if (dovodu) lm_concavity(ch, kk, e);
        for (int j = 0; j < schgnumrecs[k]; ++j) {
            const land_point_rec* pt = rec + j;
            if (!lm_scored(pt)) continue;
            const double g = lm_point_change_floor(tree, pt, c, r, d);
            if (!dovodu) {
                const double m = pt->factor * pt->userwt * cc.weight;
                if (!(m >= 0)) return false;
                total += g * m;
            } else {
                const double dv = pt->divscore;
                if (!(kk > 0 && pt->iwweight * e >= 0)) return false;
                const double n = std::max(0.0, dv + g);
                total += pt->iwweight * (n / (kk + n) - dv / (kk + dv)) * e;
            }
        }
    }
    if (plandsch_errmarg == 0) {
        floor = total;
    } else {
        const double t = total - plandsch_errmarg * total;
        floor = t >= 0 ? t : 0;
    }
    return true;
}

void lm_copy_node_positions(int a, int b) {
    land_point_rec* end = landlist + totpoints;
    for (land_point_rec* pt = landlist; pt < end; ++pt) {
        if (!pt->workpos || !pt->storedpos) continue;
        if (a >= ntax) lm_copy3(pt->workpos[a], pt->storedpos[a - ntax]);
        if (b >= ntax) lm_copy3(pt->workpos[b], pt->storedpos[b - ntax]);
    }
}

// The landmark change of the move in hand as total increase and decrease of fit. An exact
// rescoring puts the new values of a set's members against the set's reference fit.
void lm_change_totals(bool exact, double& up, double& down) {
    up = down = 0;
    auto fit = [&](int ch, double s, bool trial) {
        if (!dovodu) return s;
        double w = charcodes[ch].weight;
        bool xiw = xdovodu_stat != 0;
        bool fixed = xiw && xdovodu_fixwt_user && xdovodu_fixwt_user[ch];
        bool inset = xiw && xdovodu_isinset_user && xdovodu_isinset_user[ch] >= 0;
        if (fixed) return s * xdovodu_factor * w;
        if (inset) {
            const weight_set_rec& set = xdovodu_setlist[xdovodu_isinset_true[ch]];
            double h = trial ? set.clip_h : set.work_h;
            double f = trial && !exact ? set.clip_fit : set.fit;
            return h == 0 ? 0.0 : s / h * f * w;
        }
        double e = xiw && multik_is_on && multik_eqfact ? multik_eqfact[ch] : 1.0;
        return e * s / (s + konk) * w;
    };
    auto add = [&](int ch, double old, double now) {
        double o = fit(ch, old, false), n = fit(ch, now, true);
        if (n > o)
            up += n - o;
        else
            down += o - n;
    };
    land_point_rec* rec = landlist;
    for (int k = 0; k < actlandnc; rec += schgnumrecs[k], ++k) {
        int ch = landischar ? landischar[k] : rec->charnum;
        if (sample_configs) {
            add(ch, homoindwhole[k], homoindnew[k]);
            continue;
        }
        for (int j = 0; j < schgnumrecs[k]; ++j)
            if (lm_scored(rec + j)) add(ch, rec[j].wholescore, rec[j].newscore);
    }
}

void lm_score_bounds() {
    double up, down;
    lm_change_totals(false, up, down);
    curlanddn = down;
    curlandup = up - plandsch_errmarg * up;
}

}  // namespace zem
