// Alignment of each taxon's configuration on a reference taxon's: the resistant fit (scale,
// turn and shift by repeated medians) and the registration on two chosen landmarks.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cmath>
#include <cstdio>

namespace zem {

namespace {

inline bool lmref_present(const double* p) { return p[0] >= LM_MISSING_BELOW; }

// The turn from direction v to direction u, in (-pi, pi].
double lmref_turn(double u, double v) {
    double d = std::remainder(u - v, 2 * M_PI);
    return d <= -M_PI ? d + 2 * M_PI : d;
}

// The landmarks observed in both configurations, in order: R from the reference, T from the
// taxon; gives their number, and (when wanted) the positions of landmarks a and b in the lists.
int lmref_match(const double (*r)[3], const double (*t)[3], int n, double (*R)[3], double (*T)[3], int a = -1,
                int b = -1, int* ia = nullptr, int* ib = nullptr) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (!lmref_present(r[i]) || !lmref_present(t[i])) continue;
        if (i == a) *ia = m;
        if (i == b) *ib = m;
        for (int d = 0; d < 3; ++d) R[m][d] = r[i][d], T[m][d] = t[i][d];
        ++m;
    }
    return m;
}

// Scales by s, turns by angle about the origin and shifts by (dx, dy) every observed point.
void lmref_transform(double (*p)[3], int n, double s, double angle, double dx, double dy) {
    double c = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < n; ++i) {
        if (!lmref_present(p[i])) continue;
        double x = p[i][0] * s, y = p[i][1] * s;
        p[i][0] = c * x - sn * y + dx;
        p[i][1] = sn * x + c * y + dy;
    }
}

}  // namespace

double lmalign_repeated_ratio(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer,
                              bool three) {
    auto dist = [three](const double* a, const double* b) {
        double dx = a[0] - b[0], dy = a[1] - b[1], dz = three ? a[2] - b[2] : 0;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    int no = 0;
    for (int i = 0; i < m; ++i) {
        int ni = 0;
        for (int j = 0; j < m; ++j) {
            if (j == i) continue;
            double dt = dist(T[j], T[i]);
            if (dt == 0) continue;
            inner[ni++] = dist(R[j], R[i]) / dt;
        }
        // A landmark left with no ratio gives no value to the outer median.
        if (ni) outer[no++] = lm_median(inner, ni);
    }
    return no ? lm_median(outer, no) : 1.0;
}

double lmalign_rftra_scale(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer) {
    return lmalign_repeated_ratio(R, T, m, inner, outer, false);
}

// The differences of direction are taken in (-pi, pi], so that directions on either side of
// the negative x axis are not a whole turn apart; pairs that coincide in either list have no
// direction and are left out.
double lmalign_rftra_angle(const double (*R)[3], const double (*T)[3], int m, double* inner, double* outer) {
    int no = 0;
    for (int i = 0; i < m; ++i) {
        int ni = 0;
        for (int j = 0; j < m; ++j) {
            if (j == i) continue;
            double rx = R[j][0] - R[i][0], ry = R[j][1] - R[i][1];
            double tx = T[j][0] - T[i][0], ty = T[j][1] - T[i][1];
            if ((rx == 0 && ry == 0) || (tx == 0 && ty == 0)) continue;
            inner[ni++] = lmref_turn(std::atan2(ry, rx), std::atan2(ty, tx));
        }
        if (ni) outer[no++] = lm_median(inner, ni);
    }
    return no ? lm_median(outer, no) : 0.0;
}

int lmalign_reference_for(int ref, int conf) {
    auto usable = [conf](int t) {
        const land_conf_rec& r = land_matrix[t][conf];
        return r.points && r.count > 0 && lmref_present(r.points[0]);
    };
    if (usable(ref)) return ref;
    int t = 0;
    while (t < nt && !usable(t)) ++t;
    if (t == nt) return -1;
    if (!warnd_4_missing) {
        warn_user("Configurations where reference taxon is missing\nwill be aligned by reference to the first\n"
                  "non-missing taxon in the configuration.");
        warnd_4_missing = 1;
    }
    return t;
}

void lmalign_rftra(int ref, int conf) {
    if (landims[conf] == 3) error_exit("Sorry, cannot realign 3D characters with RFTRA");
    ref = lmalign_reference_for(ref, conf);
    if (ref < 0) return;
    char* mark = ram_low_mark();
    int n = gnumrecs[conf];
    auto* R = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    auto* patotero = ram_low_array<double[3]>(static_cast<uint64_t>(n));
    auto* inner = ram_low_array<double>(static_cast<uint64_t>(n));
    auto* outer = ram_low_array<double>(static_cast<uint64_t>(n));
    const double(*r)[3] = land_matrix[ref][conf].points;
    for (int t = 0; t < nt; ++t) {
        double(*p)[3] = land_matrix[t][conf].points;
        if (t == ref || !p) continue;
        int m = lmref_match(r, p, n, R, patotero);
        // Fewer than two shared landmarks give no distance or direction: the taxon stays.
        if (m < 2) continue;
        double s = lmalign_resize ? lmalign_rftra_scale(R, patotero, m, inner, outer) : 1.0;
        lmref_transform(patotero, m, s, 0, 0, 0);
        double a = lmalign_rftra_angle(R, patotero, m, inner, outer);
        lmref_transform(patotero, m, 1.0, a, 0, 0);
        for (int i = 0; i < m; ++i) inner[i] = R[i][0] - patotero[i][0];
        double dx = lm_median(inner, m);
        for (int i = 0; i < m; ++i) inner[i] = R[i][1] - patotero[i][1];
        double dy = lm_median(inner, m);
        lmref_transform(p, n, s, a, dx, dy);
    }
    ram_release_low(mark);
}

void lmalign_twopoint(int ref, int conf, int a, int b) {
    char text[320];
    const land_conf_rec& rr = land_matrix[ref][conf];
    if (!rr.points || rr.count <= 0) {
        std::snprintf(text, sizeof text,
                      "Reference (taxon %s) is unobserved for configuration %i --cannot use as reference for "
                      "realignment",
                      taxname[ref], conf);
        error_exit(text);
    }
    const double(*r)[3] = rr.points;
    if (!lmref_present(r[a]) || !lmref_present(r[b])) {
        std::snprintf(text, sizeof text,
                      "Reference (taxon %s) has a missing entry for a registration point --can't align from it",
                      taxname[ref]);
        error_exit(text);
    }
    if (landims[conf] == 3) error_exit("Baseline cannot be used for 3D characters");
    int n = gnumrecs[conf];
    for (int t = 0; t < nt; ++t) {
        double(*p)[3] = land_matrix[t][conf].points;
        if (t == ref || !p) continue;
        // Two registration points on one spot leave no baseline: the taxon is reported as
        // lacking one.
        if (!lmref_present(p[a]) || !lmref_present(p[b]) || (p[a][0] == p[b][0] && p[a][1] == p[b][1])) {
            std::snprintf(text, sizeof text, "Taxon %i (%s) has a missing entry for a registration point --can't align it",
                          t, taxname[t]);
            warn_user(text);
            continue;
        }
        double rdx = r[b][0] - r[a][0], rdy = r[b][1] - r[a][1];
        double tdx = p[b][0] - p[a][0], tdy = p[b][1] - p[a][1];
        double s = std::hypot(rdx, rdy) / std::hypot(tdx, tdy);
        double u = std::atan2(rdy, rdx), v = std::atan2(tdy * s, tdx * s);
        if (u < 0 && v > 0) u += 6.283185;
        if (v < 0 && u > 0) v += 6.283185;
        double d = u - v;
        // Where A lands after scaling and turning; the shift brings it onto the reference's A.
        double c = std::cos(d), sn = std::sin(d);
        double ax = p[a][0] * s, ay = p[a][1] * s;
        double dx = r[a][0] - (c * ax - sn * ay), dy = r[a][1] - (sn * ax + c * ay);
        lmref_transform(p, n, s, d, dx, dy);
    }
}

}  // namespace zem
