// Values of a table of doubles at real positions, and the turn of a point about the origin
// that the interpolation uses. Nothing allocated, nothing printed.
#pragma once

namespace zem {

// The value of the table y[0 .. n-1] (n at least 2) at position x: a smooth curve through the
// four entries around x where the table allows it, else the straight line of x's segment;
// before the first and beyond the last entries, the line of the first or last segment.
double interpolate_at(const double* y, int n, double x);
// Turns the point (*px, *py) about the origin by a radians, counter-clockwise, in place.
void rotate_point(double* px, double* py, double a);

}  // namespace zem
