// The Mk likelihood of discrete characters: the passes over a binary tree with lengths, branch
// lengths optimised from a parsimony start, single lengths per character or for the whole tree,
// and the six calculators ("implik", "simplik", "mklik", "mplik", "smplik", "fixlik").
#pragma once
#include <cstdint>
#include "likelihood/branch_opt.h"

namespace zem {

// --- The work area and the Mk passes -------------------------------------------------------
// Per node, nc + extra rows of gtotsmax doubles: down (dnp) and up (upp) conditional
// likelihoods, and per row the natural logarithm of the factor each row was divided by
// (sdnp, supp), so that large trees do not underflow.
extern double **dnp, **upp, **sdnp, **supp;
extern double **dnis, **upis, **sdnis, **supis;
extern int* localsmax;
extern double smax;
extern int without_invariants;
extern double lik_constadd;
extern int becstats[64], statbecs[64];
extern double* mk_lptrx;
extern double* mk_rptrx;
// Per character: minus its log-likelihood (or its length when lengths are displayed) after the
// last calculation, and its single-path step count.
extern double* char_neg_loglik;
extern int* char_lik_steps;
// Per character its own length from the last "implik" (a member of a complex: the complex's).
extern double* char_single_length;

// The working tree: the ancestor of each node (-1 for the root and absent taxa), children,
// sisters, and the present nodes each after its ancestor.
extern int32_t *lanx, *lik_lef, *lik_rig, *lik_sis, *lik_pre;
extern int lik_npre;
extern int tbas;

// out = P(t) v for character c (k entries, k its state count in the passes); mat is the k x k
// scratch matrix used under unequal frequencies.
void mk_apply_probs(int c, double t, const double* v, double* out, double** mat);
int mk_char_states(int c);
// The character whose rows hold character c's at the nodes after the last pass: the first
// character of its site pattern, or c itself.
int mk_pattern_char(int c);
// The state frequencies of character c (c = nc: the common ones) over the k states it is given.
// The empirical priors are counted over the whole common space, and a polymorphic cell counts for
// each of its states: a character takes them among its own k states, scaled to sum to 1, so that
// they stay the stationary frequencies of its model and the value of an unrooted tree does not
// depend on where the root lies.
const double* lik_char_freqs(int c, int k);
void mk_transition_probs(int node, int c, double* out);
void mk_transition_probs_freqs(int node, int c, double** out);
void mk_down_pass_node(int x);
void mk_root_up_init(int a, int b);
void mk_up_pass_node(int x);
double mk_root_loglik();
void mk_root_vectors();
double mk_rootbuf_loglik();
double mk_branch_loglik(int x);
double mk_tree_loglik();
// A calculation on new terminal rows begins: the next whole pass finds the site patterns again.
void mk_passes_begin();
// Branch x's log-likelihood as a function of its length alone, from the vectors on its two ends
// as they stand: per character the value across the branch, a + b e^(-rate t), its weight, and
// under the Mkv correction by state the probability of an invariant pattern, va + vb e^(-rate t)
// (by one dummy row: inv_a + inv_b e^(-inv_rate t)). The arrays hold nc entries, the caller's.
// same (where given): per term the place of an earlier term equal to it but for its weight (a
// character of the same site pattern), or -1.
struct mk_branch_terms {
    int n = 0, mkv = 0;
    double *a, *b, *rate, *w, *va, *vb;
    double inv_a = 0, inv_b = 0, inv_rate = 0;
    const int* same = nullptr;
};
void mk_branch_coefs(int x, mk_branch_terms& t);
// The log-likelihood of the terms at length len, up to a constant of the branch (-HUGE_VAL
// where some value is 0 or the correction fails).
double mk_terms_loglik(const mk_branch_terms& t, double len);
// mk_terms_loglik(t, len) >= mk_terms_loglik(t, now), as those two sums compare, without their
// logarithms where the difference is beyond what rounding can do to them.
bool mk_terms_not_worse(const mk_branch_terms& t, double len, double now);
// The three branches at internal node x (not the root) as functions of their lengths, from the
// node's up vector and its children's down vectors as they stand (branch_opt.h); the arrays of
// t hold nc entries, the caller's.
void mk_node_coefs(int x, node_terms& t);
void init_identity_state_maps();
void lik_state_recoding(int c);

// The binary working form of tree anc into the given arrays (nodz ints each; stack is scratch);
// stops on a polytomy naming the node and the tree. Returns N, the nodes in use.
int lik_bind_tree(const int32_t* anc, int tree_number, int32_t* anx, int32_t* lef, int32_t* rig,
                  int32_t* sis, int32_t* pre, int* npre, int* stack);

// --- Branch lengths --------------------------------------------------------------------------
extern double* storlen;
extern int* brali;
extern int optimize_but_only_some;
extern uint8_t* a_branch_to_do;
extern int botnod;
double act_exp(double t);
double act_log(double p);
double optimize_branch_lengths(int32_t* anc, int tree);
double fixed_blen_loglik(int32_t* anc, int tree, int first_cell, const double* lengths);

// --- Calculators -------------------------------------------------------------------------------
extern double stasprob, chprob, halfstas, halfchg;
extern int truesteps, cnum, innods;
extern uint64_t* sbuf;
extern double** probuf;
extern double* probuf_scale;  // per node the log factor its probuf row was divided by

void lik_alloc_tree_arrays();
void lik_size_char_values();
void alloc_lik_buffers();
void prep_lik_characters();
void refresh_empirical_freqs();
void single_path_steps();
int single_length_start(int set_vectors);
double single_length_char_loglik(int c);
double optimize_char_single_length(int c);
double single_path_char_loglik(int c);
double mplik_evaluate(int unused);
// The search over the stasis probability p of "implik" and "mplik": 15 rounds of trials up and
// down by a step relative to p, halved after each round; evaluate(c) scores the present
// stasprob and chprob. Returns the best value; p, stasprob and chprob are left at the best.
double stasis_search(double k, double& p, double best, double (*evaluate)(int), int c);
// The single length of "implik" at stasis probability p with k states (0 below two states).
double single_length_of(double p, double k);
// The average step count of the active discrete characters (integer quotient), each
// character's count in char_lik_steps; uninformative characters skipped when asked.
int lik_average_steps(bool skip_uninformative);

double calc_implik(int tree);
double calc_simplik(int tree);
double calc_mklik(int tree);
double calc_mplik(int tree);
double calc_smplik(int tree);
double calc_fixlik(int tree, int first_cell, const double* lengths);
// The common state space of the active weighted characters (discrete ones only when asked),
// checked against a user morphospace; the recoding becomes the identity.
void lik_common_space(bool discrete_only);

// --- Mapping -----------------------------------------------------------------------------------
// The likelihood of every state of character c at internal node node; a member of a complex
// fills per_recoded (the complex's recoded states) and, when per_state is given, sums them into
// its own states and the inapplicable entry.
void mkmap_node_probs(int node, int c, double* per_state, double* per_recoded,
                      double* inapplicable);
// "mkmap" T "|" characters, or T "&" C S "&" C S ...: morphotypes of a complex mapped jointly.
void mkmap_joint(bool implik_lengths, int tree);
void cmd_mkmap();

// The calculators' common state: character cells and the state count of a character as the
// likelihoods see it (user maximum states included).
uint32_t lik_char_cell(int t, int c);
int lik_char_states(int c);
bool lik_char_computed(int c);
// Discrete (neither continuous nor landmark): has a block of invariant rows, active or not.
bool lik_char_discrete_for_layout(int c);

}  // namespace zem
