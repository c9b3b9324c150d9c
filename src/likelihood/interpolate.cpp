// interpolate_at and rotate_point. The curve between two entries bends towards the corner
// where the lines through the neighbouring entries meet; wherever that is not well defined the
// straight line is used. No allocation, no output.
#include "likelihood/interpolate.h"
#include <algorithm>
#include <cmath>

namespace zem {

namespace {

constexpr double pi = 3.14159265358979;

bool outside_range(double v) { return !(v >= -1e201 && v <= 1e201); }

struct point {
    double x, y;
};

point turned(double x, double y, double a) {
    point p{x, y};
    rotate_point(&p.x, &p.y, a);
    return p;
}

// The value at u of the line through p and q.
double on_line(point p, point q, double u) {
    if (q.x == p.x) return p.y;
    return p.y + (u - p.x) * (q.y - p.y) / (q.x - p.x);
}

}  // namespace

void rotate_point(double* px, double* py, double a) {
    double x = *px, y = *py;
    if (x > -1e-24 && x < 1e-24 && y > -1e-24 && y < 1e-24) return;
    double r = std::sqrt(x * x + y * y);
    double t = std::acos(std::clamp(x / r, -1.0, 1.0));
    if (y < 0) t = -t;
    *px = r * std::cos(t + a);
    *py = r * std::sin(t + a);
}

double interpolate_at(const double* y, int n, double x) {
    int i = static_cast<int>(x);
    if (i <= 0) return y[0] + x * (y[1] - y[0]);
    if (i >= n - 1) return y[n - 2] + (x - (n - 2)) * (y[n - 1] - y[n - 2]);
    if (std::fabs(x - i) < 1e-11) return y[i];
    double line = y[i] + (x - i) * (y[i + 1] - y[i]);
    if (i == n - 2) return line;
    if (std::fabs(y[i - 1]) < 0.001 && std::fabs(y[i]) < 0.001 && std::fabs(y[i + 1]) < 0.001 &&
        std::fabs(y[i + 2]) < 0.001)
        return line;

    // Turn the frame so that the segment of x is horizontal.
    double d = y[i] - y[i + 1];
    double c = 1 / std::sqrt(d * d + 1);
    double a = (c <= 1 && 1 - c < 1e-10) || (c > 1 && c - 1 < 1e-9) ? 0.0 : std::acos(c);
    if (y[i] > y[i + 1]) a = (180 - a * 180 / pi) * pi / 180;
    point q = turned(x, line, -a);
    point p0 = turned(i - 1, y[i - 1], -a), p1 = turned(i, y[i], -a);
    point p2 = turned(i + 1, y[i + 1], -a), p3 = turned(i + 2, y[i + 2], -a);
    double h0 = p1.y;

    double s1 = (p1.y - p0.y) / (p1.x - p0.x);
    double b1 = p0.y + (p0.y - p1.y) * p0.x / (p1.x - p0.x);
    if (outside_range(s1) || outside_range(b1)) return line;
    double top = std::max({p0.y, p1.y, p2.y, p3.y}), low = std::min({p0.y, p1.y, p2.y, p3.y});
    if (top - low < 1e-9) return line;
    double s2 = (p3.y - p2.y) / (p3.x - p2.x);
    double b2 = p2.y + (p2.y - p3.y) * p2.x / (p3.x - p2.x);
    double m = p1.x + 0.5 * (p2.x - p1.x);
    double va = s1 * m + b1, vb = s2 * m + b2;
    if ((va >= h0 && h0 >= vb) || (va <= h0 && h0 <= vb)) return line;
    if ((p1.x > p0.x && p1.x > p2.x) || (p1.x < p0.x && p1.x < p2.x)) return line;
    if ((p2.x > p1.x && p2.x > p3.x) || (p2.x < p1.x && p2.x < p3.x)) return line;
    if ((s1 > -1e-10 && s1 < 1e-10) || (s2 > -1e-10 && s2 < 1e-10)) return line;

    // The corner of the two neighbour lines, and the point halfway between it and the segment.
    double xk = (b2 - b1) / (s1 - s2);
    point mid{xk, (s1 * xk + b1 + h0) / 2};
    double dm = mid.y - h0, half = 0.5 * std::fabs(dm);
    if (outside_range(xk) || dm == 0) return line;
    auto curve = [&](double u) {
        bool towards_p1 = (p1.x < p2.x && u < xk) || (p1.x > p2.x && u > xk);
        double g = towards_p1 ? on_line(p1, mid, u) : on_line(mid, p2, u);
        double r = (g - h0) / dm;
        double bump = r / (0.5 + r) * half;
        return mid.y > h0 ? h0 + bump : h0 - bump;
    };

    // Walk along the curve to the point above x, halving the step each time it is passed.
    double step = std::min(
        {std::fabs(p1.x - q.x) / 3, std::fabs(p2.x - q.x) / 3, std::fabs(p1.x - p2.x) / 10});
    double u = q.x, xr = 0, yr = 0, px = 0, py = 0;
    bool new_run = true;
    int halvings = 0;
    for (long iterations = 0; iterations < 200000; ++iterations) {
        u += step;
        px = u;
        py = curve(u);
        rotate_point(&px, &py, a);
        if ((std::fabs(px - x) < 1e-9 && std::fabs(px - x) / px < 1e-8) || px == x) return py;
        if (new_run) {
            xr = px;
            yr = py;
            new_run = false;
            continue;
        }
        if ((x > xr && px < xr) || (x < xr && px > xr)) {
            step = -step;
            new_run = true;
        } else if ((x >= xr && x <= px) || (x <= xr && x >= px)) {
            if (std::fabs(step) < 1e-7 || halvings >= 500) break;
            step = -step / 2;
            ++halvings;
            new_run = true;
        }
    }
    if (px == xr) return line;
    return yr + (x - xr) / (px - xr) * (py - yr);
}

}  // namespace zem
