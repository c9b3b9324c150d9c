// Weighting schemes: the settings the interpreter starts.
#pragma once
#include <cstdint>
#include "weights/fit_tables.h"

namespace zem {

extern unsigned char dovodu;
extern double konk;
extern int multik_is_on;
extern double multik_missfactor, multik_maxprop;
extern int userdef_weighting_func;
extern int doautowt;  // auto-weighted optimization

// Tables of extended implied weighting, allocated with the data when dovodu is set.
struct xdovodu_set_rec {
    double fit;  // written by the set-fit computation
};
extern int xdovodu_stat;
extern double* userdef_fitf;
extern int userdef_fit_size;
extern double* multik_userk;
extern int xdovodu_numsets;
extern int32_t* xdovodu_isinset_user;  // per character its weighting set, -1 none
extern uint8_t* xdovodu_fixwt_user;    // per character a fixed-weight flag
extern xdovodu_set_rec* xdovodu_setlist;
// Set by "xvodu": the extra steps whose implied cost a constant-weight step takes, and the
// user's factor on it; xdovodu_factor is the resulting cost of one such step.
extern double xdovodu_eqsteps, xdovodu_user_factor, xdovodu_factor;
// The weighting sets packed for scoring (0: none); per character its packed set, -1 none.
extern int xdovodu_numpacksets;
extern int32_t* xdovodu_isinset_true;
// Per binary field (weights/binary_matrix.h) the constant-weight flag of its character and,
// with several concavities, its character's fit table (padding: multik_zero_fits).
extern uint8_t* xdovodu_fixwt_pack;
extern double** multik_packdfitf;
// Per character, with several concavities: its own fit table by extra steps (null for the
// characters of the binary fields) and the factor (k_c + 1)/(konk + 1) of the characters whose
// fit is computed rather than looked up.
extern double** multik_fitf;
extern double* multik_eqfact;
extern double multik_zero_fits[5];
// Drops a user-defined weighting function (a new data set is read).
void reset_weighting_function();
}  // namespace zem
