// The implied-weighting fit tables read by every scorer: the fit of h extra steps is looked up
// in `fitf`, never computed from the formula at the point of use. No output here but the
// warning about a rounded constant-weight factor.
#pragma once

namespace zem {

// Between searches (build_weight_table): globmaxh + 1 entries, indexed by extra steps.
extern double* fitf;
extern int globmaxh;

// Builds fitf for the current data from the low end of the arena and returns its largest
// index h. Every character that enters a full optimization can reach at most fitf[h]: the
// caller has brought minimum and maximum steps up to date. With use_user_size and data read
// under implied weighting, the table is at least as long as a user weighting function.
int build_weight_table(int use_user_size);

}  // namespace zem
