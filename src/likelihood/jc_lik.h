// The single-rate nucleotide model (equal base frequencies, one rate): conditional likelihoods
// by inner and outer passes, branch lengths improved branch by branch from a parsimony start,
// the command "lik" and the expression "lik".
#pragma once
#include <cstdint>

namespace zem {

// The branch below each node (nodz doubles) and the miss of the first pass's prediction, in
// percent; both readable until the next likelihood computation.
extern double* blen;
extern double initial_error;
// Selected characters (null: all) and their number.
extern uint8_t* lcharlist;
extern int lnc;

void jc_alloc_buffers();
void jc_init_terminals();
void jc_transition_probs(int node, double m[4][4]);
// Minus the log-likelihood of tree T (its ancestor vector anc) after optimising the lengths.
double jc_tree_loglik(int32_t* anc, int tree_number);
// The working form of the tree (children, the visiting orders) without touching the lengths;
// fails on polytomies as jc_tree_loglik does.
void jc_prepare_tree(const int32_t* anc, int tree_number);
// The inner and outer passes with the lengths in blen; returns minus the log-likelihood.
double jc_in_out();
// Minus the log-likelihood through the branch below node n (not the root) from the vectors of
// the last jc_in_out: its value again, up to rounding.
double jc_branch_value(int n);

// The loops over the site patterns (vectors of four values per pattern), each in a plain form
// and, where wide is set, an AVX2 form that gives the same values to the bit; "lik" sets wide
// where the processor has AVX2 (and ZEM_KERNELS does not keep the portable kernels), and it may
// be set nowhere else.
// A node's vectors and log factors (out, os) from two neighbours' (vx, sx and vy, sy) through
// branches whose transition matrices hold xo + dx on the diagonal and xo off it (and yo, dy);
// a row whose largest value is positive but below 1e-150 is divided by it, its log added to os.
void jc_pattern_rows(bool wide, int npat, const double* vx, const double* vy, const double* sx,
                     const double* sy, double xo, double dx, double yo, double dy, double* out,
                     double* os);
// The site likelihood of each pattern (equal base frequencies) through a branch whose transition
// matrix holds same on the diagonal and other off it, joining the vectors in (below) and out
// (above), into site.
void jc_pattern_sites(bool wide, int npat, const double* in, const double* out, double same,
                      double other, double* site);
// Each pattern's likelihood through the branch joining dv (below) and uv (above) as A + B e^-t,
// scaled to a largest end of 1, into a and b with its weight (from weight) into w, for the
// patterns whose A + B x is not 0 everywhere; returns their number, and in says whether any
// pattern's B is not 0 (whether the data say anything about the branch).
int jc_pattern_coefs(bool wide, int npat, const double* dv, const double* uv, const double* weight,
                     double* a, double* b, double* w, bool* says);
// The expression "lik[T ...]": reads the optional characters and "]" after T.
double lik_fn(int tree_number);
// lik [trees] [/ characters] ;
void cmd_lik();

}  // namespace zem
