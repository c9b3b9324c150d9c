// The likelihood settings the lower rooms read: the models, branch-length optimisation and the
// state priors ("lset"). Declarations only; defined in likelihood/likelihood_state.cpp.
#pragma once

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

}  // namespace zem
