// The linear assignment problem on a square matrix of 64-bit integer costs (shortest augmenting
// paths, Jonker and Volgenant). Work arrays come from the arena's low end and go back before
// returning; nothing is printed.
#pragma once
#include <cstdint>

namespace zem {

// Gives each of the dim rows a different column so that the summed cost is least, and returns
// that sum. rowsol (the column of each row), colsol (the row of each column), u and v (the
// dual values of rows and columns) are the caller's arrays of dim entries; on return
// u[i] = cost[i][rowsol[i]] - v[rowsol[i]].
int64_t linear_assignment(int dim, const int64_t* const* cost, int* rowsol, int* colsol, int64_t* u,
                          int64_t* v);

}  // namespace zem
