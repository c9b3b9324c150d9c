// Implied-weighting settings, and the row through which the engine calls the weighting code
// (engine/weighting_state.h); the weighting code itself lives in the other files of weights/.
#include "weights/weights.h"
#include "weights/autowt.h"
#include "weights/binary_matrix.h"
#include "weights/weight_sets.h"

namespace zem {

extern const weighting_row weighting_calls = {
    prepare_binary_matrix, prepare_weighting_sets, extrapolate_sets, xvodu_select_set_values,
    add_set_homoplasy,     own_table_fit,          xvodu_sets_fit,   autowt_setup,
    autowt_tree_score,     autowt_char_score};

unsigned char dovodu = 0;
double konk = 3.0;
int multik_is_on = 0;
double multik_missfactor = 0.5, multik_maxprop = 5.0;
int userdef_weighting_func = 0;
int doautowt = 0;

int xdovodu_stat = 0;
double* userdef_fitf = nullptr;
int userdef_fit_size = 0;
double* multik_userk = nullptr;
int xdovodu_numsets = 0;
int32_t* xdovodu_isinset_user = nullptr;
uint8_t* xdovodu_fixwt_user = nullptr;
weight_set_rec* xdovodu_setlist = nullptr;
double xdovodu_eqsteps = 0.0, xdovodu_user_factor = 0.0, xdovodu_factor = 0.0;
int xdovodu_numpacksets = 0;
int32_t* xdovodu_matchsets = nullptr;
int xdovodu_non_landsets = 0, xdovodu_num_landsets = 0;
int multik_equalize = 0;
int32_t* xdovodu_isinset_true = nullptr;
uint8_t* xdovodu_fixwt_pack = nullptr;
double** multik_packdfitf = nullptr;
double** multik_fitf = nullptr;
double* multik_eqfact = nullptr;
double multik_zero_fits[5] = {};
}  // namespace zem
