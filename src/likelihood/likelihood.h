// The likelihood settings ("lset"), the state frequencies of the Mk models and the preparation
// of the data that every likelihood computation shares. Other subsystems read the settings
// from here; the computations have their own headers beside this one.
#pragma once
#include <cstdint>

namespace zem {

// Settings of the likelihood models and of branch-length optimisation.
extern int global_morphospace;  // 0 own state space per character, 1 the matrix's largest, 2..64 user
extern int inpasses, outpasses;
extern double ldelta, delta;
extern double lik_chg_stren;  // not above 0: unset
extern int keep_MP_lens;
extern int likperturb, nperturb_blen_opts;
extern int use_mkv;
// The state priors ("lset sprior"): 0 equal, 1 empirical, 2 individual, 3 user-defined, whose
// values take the place of the transformation costs.
extern int use_empifreq;
extern int L_display_brlen;
// Set when the activity of characters changes, so that the approximation is checked again.
extern int lik_approx_needs_check;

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
void check_user_morphospace();
void check_lik_char_types();

}  // namespace zem
