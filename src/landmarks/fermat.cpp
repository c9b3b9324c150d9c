// The Fermat point of three positions in two and three dimensions: guard rules, the classical
// construction with equilateral triangles, and a coordinate search for unusable 3-D results.
// No allocation, no output; only the result record is written.
#include "landmarks/landmarks.h"
#include <algorithm>
#include <cmath>

namespace zem {

// Finds the point with the smallest summed distance to three positions. Both forms first let the
// guards settle missing, coinciding and wide-angled cases, then use the same plane construction;
// the 3-D form lays the triangle flat and carries the answer back into space by ratios. A result
// that is not finite or lies far out is replaced by a coordinate search. The scale used to judge
// coinciding coordinates is shared state: lm_set_fermat_for sets it together with the function
// pointer, and the per-thread forms override it for the length of one call.
fermat_fn dofermatpoint = fermat_point_2d;
fermat_fn fermatpoint = fermat_point_2d;
double fermat_scale = 1.0;
// The scale of the per-thread forms while one runs on this thread; null: fermat_scale.
static thread_local const double* fermat_scale_of_thread = nullptr;

void lm_set_fermat_for(const land_point_rec* r) {
    // Any dims other than 2 selects the 3-D form. The scale must be set with it, since the guards
    // measure closeness relative to maxdist.
    dofermatpoint = r->dims == 2 ? fermat_point_2d : fermat_point_3d;
    fermat_scale = r->maxdist;
}

namespace {

constexpr double fermat_half_pi = 1.570796327;
constexpr double fermat_sin60 = 0.866025403783588;

double fermat_dist(const lm_point3& a, const lm_point3& b, bool three) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = three ? a.z - b.z : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void fermat_make_equal(double& u, double v, double tol) {
    double scale = fermat_scale_of_thread ? *fermat_scale_of_thread : fermat_scale;
    // Closeness is relative: with scale 100 and tol 1e-12, coordinates less than 1e-10 apart
    // become identical. With a scale of 0 the quotient is infinite or not a number, the test fails
    // and u is left alone.
    if (std::fabs(u - v) / scale < tol) u = v;
}

void fermat_put(double* out, const lm_point3& p, bool three) {
    out[0] = p.x;
    out[1] = p.y;
    if (three) out[2] = p.z;
}

void fermat_put_mid(double* out, const lm_point3& a, const lm_point3& b, bool three) {
    out[0] = (a.x + b.x) / 2;
    out[1] = (a.y + b.y) / 2;
    if (three) out[2] = (a.z + b.z) / 2;
}

bool fermat_same(const lm_point3& a, const lm_point3& b, bool three) {
    return a.x == b.x && a.y == b.y && (!three || a.z == b.z);
}

double fermat_sum(const lm_point3& p, const lm_point3& a, const lm_point3& b, const lm_point3& c,
                  bool three) {
    return fermat_dist(p, a, three) + fermat_dist(p, b, three) + fermat_dist(p, c, three);
}

// Rules 1 to 4; true when they decided the result.
bool fermat_guards(double* out, lm_point3& a, lm_point3& b, lm_point3& c, bool three) {
    double tol = three ? 1e-10 : 1e-12;
    // The merging makes the exact comparisons further down meaningful. a, b and c are references,
    // so the caller goes on with the merged coordinates.
    fermat_make_equal(a.x, b.x, tol);
    fermat_make_equal(a.y, b.y, tol);
    fermat_make_equal(a.x, c.x, tol);
    fermat_make_equal(a.y, c.y, tol);
    fermat_make_equal(b.x, c.x, tol);
    fermat_make_equal(b.y, c.y, tol);
    if (three) {
        fermat_make_equal(a.z, b.z, tol);
        fermat_make_equal(c.z, b.z, tol);
        fermat_make_equal(a.z, c.z, tol);
    }
    // x alone decides whether a position is missing. With one missing, the midpoint of the other
    // two is taken, as the whole segment between them has the same sum; with two missing, the
    // third is the answer.
    bool ma = a.x < LM_MISSING_BELOW, mb = b.x < LM_MISSING_BELOW, mc = c.x < LM_MISSING_BELOW;
    if (mc) {
        if (ma)
            fermat_put(out, b, three);
        else if (mb)
            fermat_put(out, a, three);
        else
            fermat_put_mid(out, a, b, three);
        return true;
    }
    if (ma && mb) {
        fermat_put(out, c, three);
        return true;
    }
    if (ma) {
        fermat_put_mid(out, b, c, three);
        return true;
    }
    if (mb) {
        fermat_put_mid(out, a, c, three);
        return true;
    }
    // Two equal positions outweigh the third, so their place is the optimum. Leaving here also
    // keeps zero side lengths out of the divisions below.
    if (fermat_same(a, b, three) || fermat_same(a, c, three)) {
        fermat_put(out, a, three);
        return true;
    }
    if (fermat_same(b, c, three)) {
        fermat_put(out, b, three);
        return true;
    }
    double ab = fermat_dist(a, b, three), ac = fermat_dist(a, c, three),
           bc = fermat_dist(b, c, three);
    double pi = three ? 3.141592654 : 3.14159;
    auto angle = [pi](double cosv) {
        // Rounding can push the cosine of a nearly flat triangle just past 1 or -1, where acos
        // gives no number.
        cosv = std::clamp(cosv, -1.0, 1.0);
        return std::acos(cosv) * 180 / pi;
    };
    double an_a = angle((ab * ab + ac * ac - bc * bc) / (2 * ac * ab));
    double an_b = angle((ab * ab + bc * bc - ac * ac) / (2 * ab * bc));
    double an_c = angle((ac * ac + bc * bc - ab * ab) / (2 * ac * bc));
    // Two angles summing to under 60 degrees mean the third exceeds 120, and then the optimum is
    // that corner itself. It is found as the corner opposite the longest side: ab = 1, bc = 1, ac
    // = 1.9 gives about 18 degrees at a and at c, and ac as longest side selects b.
    if (an_a + an_b < 60 || an_a + an_c < 60 || an_c + an_b < 60) {
        const lm_point3* v;
        if (ac > ab)
            v = ac > bc ? &b : &a;
        else
            v = ab > bc ? &c : &a;
        fermat_put(out, *v, three);
        return true;
    }
    return false;
}

// Steps 2 to 4 of the plane construction: pivot p, r the point of larger slope, q the other.
void fermat_plane(double& fx, double& fy, double px, double py, double rx, double ry, double qx,
                  double qy, double l1, double l2, double theta, double phi) {
    double h = fermat_half_pi, k = fermat_sin60;
    // v1 is the tip of an equilateral triangle on side p-r, reached by turning the direction theta
    // by +60 degrees; v2 is the same on side p-q with phi turned by -60. Both tips fall outside
    // the triangle only if r has the larger slope.
    double v1x = px + l1 * (0.5 * std::cos(theta) - k * std::cos(h - theta));
    double v1y = py + l1 * (0.5 * std::sin(theta) + k * std::sin(h - theta));
    double v2x = px + l2 * (0.5 * std::cos(phi) + k * std::cos(h - phi));
    double v2y = py + l2 * (0.5 * std::sin(phi) - k * std::sin(h - phi));
    // The answer is where line v1-q crosses line v2-r. For p (0,0), r (1,1), q (1,-1) the tips are
    // (-0.366, 1.366) and (-0.366, -1.366), the slopes -1.732 and 1.732, the intercepts 0.732 and
    // -0.732, and the crossing (0.423, 0). A vertical line makes a slope infinite, which the
    // callers catch through fermat_usable.
    double m1 = (qy - v1y) / (qx - v1x), b1 = v1y - v1x * m1;
    double m2 = (ry - v2y) / (rx - v2x), b2 = v2y - v2x * m2;
    fx = (b1 - b2) / (m2 - m1);
    fy = m1 * fx + b1;
}

double fermat_slope(const lm_point3& from, const lm_point3& to) {
    // A vertical direction gets a signed infinity, so that slopes can still be ordered and atan
    // yields a quarter turn.
    if (to.x == from.x) return to.y < from.y ? -INFINITY : INFINITY;
    return (to.y - from.y) / (to.x - from.x);
}

// Rule 7: a coordinate search from the centroid, the entry value kept when it is better.
void fermat_search(double* out, const lm_point3& a, const lm_point3& b, const lm_point3& c,
                   bool three) {
    // The entry value is kept with its sum, as the search starts from the centroid and may end at
    // a worse point.
    lm_point3 r0{out[0], out[1], three ? out[2] : 0.0};
    double s0 = fermat_sum(r0, a, b, c, three);
    lm_point3 p{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0,
                three ? (a.z + b.z + c.z) / 3.0 : 0.0};
    double prev = s0;
    for (int sweep = 0; sweep < 10000; ++sweep) {
        for (int axis = 0; axis < (three ? 3 : 2); ++axis) {
            double* coord = axis == 0 ? &p.x : axis == 1 ? &p.y : &p.z;
            double bv = axis == 0 ? b.x : axis == 1 ? b.y : b.z;
            double cv = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
            // The first step follows the triangle's size: the smaller of the distances to b and c
            // along this axis.
            double step = std::min(std::fabs(*coord - bv), std::fabs(*coord - cv));
            double dir = 1;
            for (int guard = 0; guard < 2000; ++guard) {
                double f = fermat_sum(p, a, b, c, three);
                *coord += step * dir;
                double f2 = fermat_sum(p, a, b, c, three);
                // Keeps walking while the sum falls, so the loop ends one step beyond the best
                // point.
                while (f2 < f) {
                    f = f2;
                    *coord += step * dir;
                    f2 = fermat_sum(p, a, b, c, three);
                }
                if (f2 - f < 1e-7) break;
                *coord -= dir * step / 2;
                // The half step back and the halved, reversed step lead to the best point again:
                // overshooting from 4 to 6 with step 2 goes back to 5, and the next trial is 4
                // with step 1.
                step /= 2;
                dir = -dir;
            }
        }
        double s = fermat_sum(p, a, b, c, three);
        bool done = s - prev < 1e-7;
        prev = s;
        if (done) break;
    }
    double s = fermat_sum(p, a, b, c, three);
    if (s > s0) return;  // the entry value is better: keep it
    fermat_put(out, p, three);
}

// Besides infinities and non-numbers, this rejects coordinates beyond 1e7 in size, which nearly
// parallel lines can produce.
bool fermat_usable(const double* out, bool three) {
    for (int i = 0; i < (three ? 3 : 2); ++i)
        if (!std::isfinite(out[i]) || out[i] > 1e7 || out[i] < -1e7) return false;
    return true;
}

}  // namespace

void fermat_point_2d(double* result, lm_point3 a, lm_point3 b, lm_point3 c) {
    a.z = b.z = c.z = 0.0;
    // The guards and the construction write straight into result, so the entry value is saved for
    // the search to compare against.
    double entry[3] = {result[0], result[1], 0.0};
    if (fermat_guards(result, a, b, c, false)) return;
    // The pivot: smallest x, the upper of two such.
    const lm_point3* pts[3] = {&a, &b, &c};
    // With the pivot leftmost, neither other point lies to its left, so atan of a slope gives the
    // true direction without a quadrant correction.
    int pi = 0;
    for (int i = 1; i < 3; ++i)
        if (pts[i]->x < pts[pi]->x || (pts[i]->x == pts[pi]->x && pts[i]->y > pts[pi]->y)) pi = i;
    const lm_point3& p = *pts[pi];
    const lm_point3* o1 = pts[(pi + 1) % 3];
    const lm_point3* o2 = pts[(pi + 2) % 3];
    double s1 = fermat_slope(p, *o1), s2 = fermat_slope(p, *o2);
    const lm_point3& r = s1 >= s2 ? *o1 : *o2;
    const lm_point3& q = s1 >= s2 ? *o2 : *o1;
    double l1 = fermat_dist(p, r, false), l2 = fermat_dist(p, q, false);
    double theta = std::atan(fermat_slope(p, r));
    // The pivot is the upper of two points with equal x, so a point straight in line with it lies
    // below, has slope minus infinity and ends up as q. That is why q alone needs the vertical
    // case.
    double phi = q.x == p.x ? -fermat_half_pi : std::atan(fermat_slope(p, q));
    double fx, fy;
    fermat_plane(fx, fy, p.x, p.y, r.x, r.y, q.x, q.y, l1, l2, theta, phi);
    result[0] = fx;
    result[1] = fy;
    // A division that gave no number: search from the centroid instead.
    if (!fermat_usable(result, false)) {
        result[0] = entry[0];
        result[1] = entry[1];
        fermat_search(result, a, b, c, false);
    }
}

void fermat_point_3d(double* result, lm_point3 a, lm_point3 b, lm_point3 c) {
    double entry[3] = {result[0], result[1], result[2]};
    // Work goes into a copy; result is not written until the outcome is known to be usable or the
    // search takes over.
    double out[3] = {result[0], result[1], result[2]};
    if (!fermat_guards(out, a, b, c, true)) {
        double ab = fermat_dist(a, b, true), ac = fermat_dist(a, c, true),
               bc = fermat_dist(b, c, true);
        double cos_a = std::clamp((ab * ab + ac * ac - bc * bc) / (2 * ac * ab), -1.0, 1.0);
        double ang_a = std::acos(cos_a) * 180 / 3.141592654;
        const lm_point3 *o, *u, *v;
        double l, s, alpha, d;
        // The corner o used as origin must have an angle under 90 degrees, so that vx is positive
        // and atan(vy / vx) is the true direction. If a has 90 or more, b must have less.
        if (ang_a < 90.0) {
            o = &a, u = &c, v = &b, l = ac, s = ab, alpha = std::acos(cos_a), d = bc;
        } else {
            double cos_b = std::clamp((ab * ab + bc * bc - ac * ac) / (2 * ab * bc), -1.0, 1.0);
            o = &b, u = &a, v = &c, l = ab, s = bc, alpha = std::acos(cos_b), d = ac;
        }
        // Flat layout: o at (0,0), u at (l,0), v at (vx,vy). v has the larger slope and is passed
        // as r, u as q.
        double vx = s * std::cos(alpha), vy = s * std::sin(alpha);
        double fx, fy;
        fermat_plane(fx, fy, 0, 0, vx, vy, l, 0, s, l, std::atan(vy / vx), std::atan(0 / l));
        // r is the slope of the line from o through the flat answer; (xx, xy) is where that line
        // meets side u-v. A side that is practically vertical has no usable slope, so its x is
        // taken directly.
        double r = fy / fx, xx, xy;
        if (-1e-9 < l - vx && l - vx < 1e-9) {
            xx = l;
            xy = r * l;
        } else {
            double m = (0 - vy) / (l - vx), bb = vy - vx * m;
            xx = (0 - bb) / (m - r);
            xy = r * xx;
        }
        double big_d = std::hypot(vx - xx, vy - xy);
        // t is the crossing's share of the way from v to u: a distance of 1 on a side of length 2
        // gives 1 - (2 - 1) / 2 = 0.5. sf is likewise the answer's share of the way from o to the
        // crossing. Lengths and shares along a line are the same in the plane and in space, so
        // these two numbers rebuild the point.
        double t = 1 - (d - big_d) / d;
        double ox = std::hypot(xx, xy), of = std::hypot(fx, fy);
        double sf = 1 - (ox - of) / ox;
        double xp[3] = {v->x + t * (u->x - v->x), v->y + t * (u->y - v->y),
                        v->z + t * (u->z - v->z)};
        out[0] = o->x + sf * (xp[0] - o->x);
        out[1] = o->y + sf * (xp[1] - o->y);
        out[2] = o->z + sf * (xp[2] - o->z);
    }
    // A result settled by the guards passes through this test too.
    if (!fermat_usable(out, true)) {
        result[0] = entry[0];
        result[1] = entry[1];
        result[2] = entry[2];
        fermat_search(result, a, b, c, true);
        return;
    }
    result[0] = out[0];
    result[1] = out[1];
    result[2] = out[2];
}

// The per-thread forms: thread t's own scale (t -1: the shared one), same results.
void sch_fermat_point_2d(double* result, int t, lm_point3 a, lm_point3 b, lm_point3 c) {
    // The scale is reached by pointer through the thread-local variable, so threads running
    // together do not disturb each other or fermat_scale.
    fermat_scale_of_thread = t >= 0 ? &thread_fermat_scale[t] : nullptr;
    fermat_point_2d(result, a, b, c);
    fermat_scale_of_thread = nullptr;
}

void sch_fermat_point_3d(double* result, int t, lm_point3 a, lm_point3 b, lm_point3 c) {
    fermat_scale_of_thread = t >= 0 ? &thread_fermat_scale[t] : nullptr;
    fermat_point_3d(result, a, b, c);
    // Must be cleared again, or later plain calls on this thread would go on using thread t's
    // scale.
    fermat_scale_of_thread = nullptr;
}

}  // namespace zem
