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
// The expression "lik[T ...]": reads the optional characters and "]" after T.
double lik_fn(int tree_number);
// lik [trees] [/ characters] ;
void cmd_lik();

}  // namespace zem
