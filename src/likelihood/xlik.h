// The likelihood of complexes of linked characters: each complex is one character whose states
// are its r recoded states. The links' packing for likelihood fills the terminals' down vectors
// (raised by e^0.2 per state when the data set has more than 40 taxa, as the independent
// characters' are), the priors and the transition probabilities; the Mk passes, the
// single-length calculators and "mkmap" read them through this header.
#pragma once

namespace zem {

// Per complex and node: down and up conditional likelihoods of the recoded states (r doubles),
// and per complex the prior of each recoded state at the root. Null until the links pack the
// complexes for likelihood.
extern double*** xlik_dn;
extern double*** xlik_up;
extern double** xpriors;
// r x r work matrices (r the largest recoded state count) for the branches of the left and right
// child and of the node itself; and per complex and node the natural logarithm of the factor the
// node's vector was divided by, so that large trees do not underflow. Both in the work area.
extern double **xprobl, **xprobr, **xprobn;
extern double **xlik_sdn, **xlik_sup;

// P(t) of complex k into out (r row pointers; entry [s][j] from recoded state s to j). The links
// set the hook once the rate tables of the complexes are built; without it nothing is filled.
extern void (*xlik_prob_matrix_hook)(int k, double** out, double t);
void xlik_prob_matrix(int k, double** out, double t);
// Where P(t) of complex k comes straight from its eigen-system, the likelihood up' P(t) dn across
// a branch is a sum of exponentials of t: sets w[m] (r entries) so that it is the sum over m of
// w[m] e^(evals[m] t), evals the complex's eigenvalues, and returns them, with the length above
// which that holds (below it the matrices come from the buffers of lengths; -1 where there are
// none); null where the matrices come from a series, w then untouched.
extern const double* (*xlik_branch_exponentials_hook)(int k, const double* up, const double* dn,
                                                      double* w, double& above);
// Complexes exist and their likelihood tables are ready.
bool xlik_available();
// Ends the command when complexes exist and their likelihood tables were not built: the
// packing for likelihoods builds them, so only a fault in it leaves them out.
void xlik_require_tables();
int xlik_states(int k);
// What the complexes cost at a node, in characters, for each length tried: a complex of r states
// about r^2, its matrix formed and applied (0 without complexes or their tables).
double xlik_work_units();
int xlik_weight(int k);

// The work matrices and log factors (part of the likelihood work area).
void xlik_alloc_work();
// The Mk passes for every complex: a node's down vectors from its children,
// its up vectors (parents before children; the two branches at the root summed), the root's
// vectors again from its two children with their present lengths.
void xlik_down_pass_node(int x);
void xlik_up_pass_node(int x);
void xlik_root_vectors();
// The complexes' part of the log-likelihood: at the root (from the down vectors, or from the
// recomputed root vectors), writing each member's share when asked; and across the branch of x.
double xlik_root_total(bool from_root_vectors, bool write);
double xlik_branch_total(int x);
// The same across the branch of x as a function of its length t, the vectors on its two ends as
// they stand: xlik_branch_prepare(x) takes them once, and xlik_branch_at(x, t) then gives the
// value at t until the vectors change (a sum of exponentials per complex where its eigen-system
// allows, its matrix at t otherwise), without touching blen.
void xlik_branch_prepare(int x);
double xlik_branch_at(int x, double t);

// One length on every branch for complex i ("implik", "mplik"): minus its log-likelihood for
// stasis probability p (k = 2), and its best value over p.
double single_length_complex_loglik(int i);
// length, when given, receives the complex's best length (0 where it needs no change).
double optimize_complex_single_length(int i, double* length = nullptr);
// The pruning pass of complex i with length x on every branch but the two at the root (x / 2
// each): minus its log-likelihood, lik_constadd taken out; 1e21 when the likelihood is 0.
double xlik_single_length_prune(int i, double x);
// Every complex at the single length x ("mplik"); the members' values are
// written. Returns the complexes' weighted log-likelihood.
double xlik_single_length_total(double p);

}  // namespace zem
