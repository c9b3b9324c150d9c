// Complexes of linked characters under likelihood: the checks made when the data are packed
// for likelihood, the condition tables and the probabilities of conditions changing, the rate
// matrix of each complex built from its members' rates, and its transition probabilities and
// priors. Everything lives in the packing memory of a likelihood packing.
#pragma once
#include "links/links.h"
#include <cstdint>
#include <string>

namespace zem {

// Per complex, combination and member: what a change of the member alone may reach.
struct xmember_rec {
    uint32_t states;   // states reachable from this combination by changing the member alone
    uint8_t flags;     // 1 not all states; 2 a son whose change breaks a rule; 8 a superordinate
                       // whose change satisfies a condition
    double share;      // share of the member's change among the minimal ways (approximate)
    int32_t partner;   // member compared with this one by "=" or "!", -1 none
};
// Per complex and ordered pair of combinations: a user cost, the penalty adjustment of a
// penalized transition, or the rate of a joint change of serial homologs. The cost keeps the
// full width of the user costs and of their sums.
struct xuser_rec {
    uint8_t user;  // 1: an absolute user cost of "xlinks :"
    int32_t cost;  // the user cost, the adjustment, or -1 for a joint change of serial homologs
    double value;  // -1.0 by default; the rate of the joint change of serial homologs
};
// Per combination of the complex whose conditions are tabled: for each of up to 32 hard rules
// the truth-digit strings and values of its superordinate and son conditions.
struct cond_rec {
    char* sup_str[32];
    char* son_str[32];
    uint8_t sup_val[32];
    uint8_t son_val[32];
};

extern xmember_rec*** xbastab;
extern xuser_rec*** xusptab;
extern double*** xlqmat;
extern double*** xprob;
extern double**** xprob_buffer;
extern double** xl_evals;
extern double** xl_cijk;
extern uint8_t* exp_with_eigens;
extern uint8_t* xlispenal;
extern uint32_t* startset;
extern cond_rec* condprobs;

// Checks (xlik_checks.cpp)
void check_complex_weights();
void check_dependences_nogstate(int k);
void check_covariation_loops();
void check_dependence_loops();
void check_repeated_in_logic();
// The checks of the packing driver before the complexes are packed for likelihood: the
// warning on comparisons, loops through covarying characters, mixed dependence types.
void check_likelihood_dependences();
int build_condition_tables(int k);
void exact_condition_probs(int k, int comb, const int32_t* codes);
double cond_true_prob(char* from, char* to);
double cond_false_prob(char* from, char* to);
// The covariation shares of the rule check: the string has "*" at the marked atom.
double parent_condition_share(char* s);
double son_condition_share(char* s);
// The covariation field (bits 2 to 6 of the dependence byte) of character c.
int covariation_field(int c);
// The covariation records of the rule check (complete combinations of a likelihood packing):
// whether they are kept now, their reset, and what one rule of the combination adds to them.
bool xlik_recording();
void xlik_reset_records();
void xlik_note_rule(const link_def_rec& ld, int owner, const std::string& sup, bool holds,
                    const std::string* son, bool met);

// Rates (xlik_rates.cpp)
double member_state_prior(int m, uint32_t set, int s);
double member_state_rate(int m, uint32_t set, int s, int normalize);
double state_freq_in_set(int m, uint32_t set, int s);
void build_complex_rate_matrix(int k);
void xlik_rate_tables(int k, int wchar, int wstate);
void print_producing_rates(int k, int wchar, int wstate);
void print_char_column(int c, int width);
void print_state_column(int c, int s, int width);

// Transition probabilities and priors (xlik_probs.cpp)
void xlik_alloc_pointer_tables();
void xlik_alloc_complex_tables(int k);
void init_member_state_sets(int k);
void xlik_prob_matrix_of(int k, double** out, double t);
const double* xlik_branch_exponentials_of(int k, const double* up, const double* dn, double* w,
                                          double& above);
void xlik_fill_prob_matrix(int k, double t);
void prob_matrix_from_eigen(int n, const double* c, const double* evals, double** out, double t);
void complex_prior_probs(int k);
void print_combination_priors(int k, double t, int wchar, int wstate);
int is_not_time_reversible(int k);
// The completion after every complex is packed: eigen coefficients, buffers and priors.
void xlik_complete_packing();
// The terminals' likelihood vectors of every complex from the fit of each recoded state.
void xlik_fill_terminals();
// Forgets the tables (a packing not for likelihood).
void xlik_forget_tables();
// Widens the state counts of members for likelihood and refreshes the frequencies.
void widen_state_space_for_likelihood();

}  // namespace zem
