// linear_assignment: column reduction, reduction transfer, two passes of augmenting row
// reduction and a shortest-path augmentation for every row still free. Integer costs
// throughout; the work arrays are taken together from the arena and given back together.
#include "likelihood/assignment.h"
#include "interp/arena.h"

namespace zem {

namespace {

// The starting value of minimum searches: no value found yet.
constexpr int64_t lap_inf = (int64_t{1} << 55) - 1;

// Ties between the least and the second least reduced cost of a row are taken as ties within
// this tolerance once the costs are large.
int64_t lap_tie_tolerance(int64_t umin) { return umin < 4194305 ? 0 : 8; }

}  // namespace

int64_t linear_assignment(int dim, const int64_t* const* cost, int* rowsol, int* colsol, int64_t* u,
                          int64_t* v) {
    if (dim <= 0) return 0;
    char* mark = ram_low_mark();
    uint64_t n = static_cast<uint64_t>(dim);
    int* free_rows = ram_low_array<int>(n);
    int* collist = ram_low_array<int>(n);
    int* matches = ram_low_array_zero<int>(n);
    int64_t* d = ram_low_array<int64_t>(n);
    int* pred = ram_low_array<int>(n);

    // Column reduction, last column first: each column's least cost, the first row holding it
    // taking the column unless that row already holds one with a smaller value.
    for (int j = dim - 1; j >= 0; --j) {
        int64_t least = cost[0][j];
        int imin = 0;
        for (int i = 1; i < dim; ++i)
            if (cost[i][j] < least) {
                least = cost[i][j];
                imin = i;
            }
        v[j] = least;
        if (++matches[imin] == 1) {
            rowsol[imin] = j;
            colsol[j] = imin;
        } else if (v[rowsol[imin]] > v[j]) {
            int j1 = rowsol[imin];
            rowsol[imin] = j;
            colsol[j] = imin;
            colsol[j1] = -1;
        } else {
            colsol[j] = -1;
        }
    }

    // Reduction transfer from the rows that one column chose.
    int numfree = 0;
    for (int i = 0; i < dim; ++i) {
        if (matches[i] == 0) {
            free_rows[numfree++] = i;
        } else if (matches[i] == 1) {
            int j1 = rowsol[i];
            int64_t least = lap_inf;
            for (int j = 0; j < dim; ++j)
                if (j != j1 && cost[i][j] - v[j] < least) least = cost[i][j] - v[j];
            v[j1] -= least;
        }
    }

    // Augmenting row reduction, twice.
    for (int pass = 0; pass < 2 && numfree > 0; ++pass) {
        int k = 0, before = numfree;
        numfree = 0;
        while (k < before) {
            int i = free_rows[k++];
            int64_t umin = cost[i][0] - v[0], usubmin = lap_inf;
            int j1 = 0, j2 = 0;
            for (int j = 1; j < dim; ++j) {
                int64_t h = cost[i][j] - v[j];
                if (h >= usubmin) continue;
                if (h >= umin) {
                    usubmin = h;
                    j2 = j;
                } else {
                    usubmin = umin;
                    umin = h;
                    j2 = j1;
                    j1 = j;
                }
            }
            int i0 = colsol[j1];
            bool lowered = usubmin > umin + lap_tie_tolerance(umin);
            if (lowered) {
                v[j1] -= usubmin - umin;
            } else if (i0 >= 0) {
                j1 = j2;
                i0 = colsol[j2];
            }
            rowsol[i] = j1;
            colsol[j1] = i;
            if (i0 >= 0) {
                if (lowered)
                    free_rows[--k] = i0;
                else
                    free_rows[numfree++] = i0;
            }
        }
    }

    // Augmentation: a shortest path over reduced costs from every row still free.
    for (int f = 0; f < numfree; ++f) {
        int freerow = free_rows[f];
        for (int j = dim - 1; j >= 0; --j) {
            d[j] = cost[freerow][j] - v[j];
            pred[j] = freerow;
            collist[j] = j;
        }
        // collist: [0, low) scanned, [low, up) ready at the current minimum, [up, dim) to scan.
        int low = 0, up = 0, last = 0, endofpath = -1;
        int64_t least = 0;
        while (endofpath < 0) {
            if (up == low) {
                last = low - 1;
                least = d[collist[up++]];
                for (int k = up; k < dim; ++k) {
                    int j = collist[k];
                    int64_t h = d[j];
                    if (h > least) continue;
                    if (h < least) {
                        up = low;
                        least = h;
                    }
                    collist[k] = collist[up];
                    collist[up++] = j;
                }
                for (int k = low; k < up; ++k)
                    if (colsol[collist[k]] < 0) {
                        endofpath = collist[k];
                        break;
                    }
                if (endofpath >= 0) break;
            }
            int j1 = collist[low++];
            int i = colsol[j1];
            int64_t h = cost[i][j1] - v[j1] - least;
            for (int k = up; k < dim; ++k) {
                int j = collist[k];
                int64_t v2 = cost[i][j] - v[j] - h;
                if (v2 >= d[j]) continue;
                pred[j] = i;
                if (v2 == least) {
                    if (colsol[j] < 0) {
                        endofpath = j;
                        break;
                    }
                    collist[k] = collist[up];
                    collist[up++] = j;
                }
                d[j] = v2;
            }
        }
        for (int k = 0; k <= last; ++k) {
            int j1 = collist[k];
            v[j1] += d[j1] - least;
        }
        for (;;) {
            int i = pred[endofpath];
            colsol[endofpath] = i;
            int j1 = endofpath;
            endofpath = rowsol[i];
            rowsol[i] = j1;
            if (i == freerow) break;
        }
    }

    int64_t total = 0;
    for (int i = dim - 1; i >= 0; --i) {
        int j = rowsol[i];
        u[i] = cost[i][j] - v[j];
        total += cost[i][j];
    }
    ram_release_low(mark);
    return total;
}

}  // namespace zem
