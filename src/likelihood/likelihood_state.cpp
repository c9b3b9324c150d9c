// The likelihood settings with their defaults, and the state frequencies; nothing here
// computes a likelihood.
#include "likelihood/likelihood.h"

namespace zem {

int global_morphospace = 0;
int inpasses = 10, outpasses = 10;
double ldelta = 0.0001, delta = 0.0001;
double lik_chg_stren = -1.0;
int keep_MP_lens = 0;
int likperturb = 0, nperturb_blen_opts = 0;
int use_mkv = 0;
int use_empifreq = 0;
int L_display_brlen = 0;
int lik_approx_needs_check = 0;

int max_covariation = 31, exact_cond_probs = 1, xlimits = 0, better_rate_tables = 0;
int always_use_Pade = 0;
int buffer_probmat = 30, xprecision = 0;
double buffer_probmat_max = 1.5;

double gtotsmax = 0;
double* empifreq = nullptr;
double** ind_empifreq = nullptr;
double **mkef_lptrx = nullptr, **mkef_rptrx = nullptr, **mkef_mptrx = nullptr;
int no_lik_repacking = 0;

}  // namespace zem
