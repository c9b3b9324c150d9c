// Weighting schemes: the settings the interpreter starts.
#pragma once
#include <cstdint>

namespace zem {

extern unsigned char dovodu;
extern double konk;
extern int multik_is_on;
extern double multik_missfactor, multik_maxprop;
extern int userdef_weighting_func;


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
// Drops a user-defined weighting function (a new data set is read).
void reset_weighting_function();
}  // namespace zem
