// The likelihood settings ("lset"), the state frequencies of the Mk models and the preparation
// of the data that every likelihood computation shares. Other subsystems read the settings
// from here; the computations have their own headers beside this one.
#pragma once
#include <cstdint>
#include "likelihood/likelihood_state.h"

namespace zem {

// Settings for characters linked into complexes (dependence_model and allow_covariation are
// the links' own).
extern int max_covariation, exact_cond_probs, xlimits, better_rate_tables, always_use_Pade;
extern int buffer_probmat, xprecision;
extern double buffer_probmat_max;

// State frequencies of the Mk models (low end of the arena, made by compute_empirical_freqs).
extern double gtotsmax;
extern double* empifreq;
extern double** ind_empifreq;
extern double **mkef_lptrx, **mkef_rptrx, **mkef_mptrx;
extern int no_lik_repacking;

// lset [option ...] ;
void cmd_lset();
// Reads the priors after "lset sprior user": -1 listed them, 1 read some, 0 read none.
int lset_sprior_user();
void compute_empirical_freqs();
void prepare_lik_packing(int force);
// The body of a walk over the reconstructions of a complex runs on the packing the walk made,
// with the walk's own memory locked above it: a likelihood, which would pack the data anew, is
// refused there as the optimization of a complex is.
void refuse_lik_in_complex_walk();
void check_user_morphospace();
void check_lik_char_types();
// The warning, once per run, that continuous and landmark characters are left out.
void warn_lik_not_discrete();

}  // namespace zem
