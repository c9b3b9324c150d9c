// The weighting settings and the tables of extended implied weighting that the engine's scorers
// and the other layers read. Declarations only; weights/ defines them (weights_state.cpp).
#pragma once
#include <cstdint>

namespace zem {

extern unsigned char dovodu;
extern double konk;
extern int multik_is_on;
extern double multik_missfactor, multik_maxprop;
extern int userdef_weighting_func;
extern int doautowt;  // auto-weighted optimization

// Tables of extended implied weighting, allocated with the data when dovodu is set.
// One weighting set: its members are weighted together from their summed homoplasy.
struct weight_set_rec {
    uint32_t n;          // summed weights of the active members
    uint32_t m;          // summed weight x (maximum - minimum steps): the largest homoplasy
    double* fit_table;   // by homoplasy, under a user weighting function (may be shared)
    double base_whole;   // homoplasy the packed data do not see, whole data set
    double clip_h;       // summed homoplasy of the move evaluators' set fit
    double clip_fit;     // the set fit computed from clip_h
    double sector_keep;  // copied into base_sector when a sector is set up
    double base_sector;  // as base_whole, when a reduced set of taxa is scored
    double h;            // current summed (weighted) homoplasy
    double work_h;       // working copy of h for the move evaluators
    double fit;          // current fit; observed entries while concavities are computed
    double work_fit;     // working copy of fit; possible entries while concavities are computed
    double k;            // the set's concavity
    double kfactor;      // (k + 1)/(konk + 1): the first step costs as under konk
    uint32_t stamp;      // tells the move evaluators' working copies stale
};
using xdovodu_set_rec = weight_set_rec;
extern int xdovodu_stat;
extern double* userdef_fitf;
extern int userdef_fit_size;
extern double* multik_userk;
extern int xdovodu_numsets;
extern int32_t* xdovodu_isinset_user;    // per character its weighting set, -1 none
extern uint8_t* xdovodu_fixwt_user;      // per character a fixed-weight flag
extern weight_set_rec* xdovodu_setlist;  // nc records: defined, then packed sets
// Set by "xvodu": the extra steps whose implied cost a constant-weight step takes, and the
// user's factor on it; xdovodu_factor is the resulting cost of one such step.
extern double xdovodu_eqsteps, xdovodu_user_factor, xdovodu_factor;
// The weighting sets packed for scoring (0: none); per character its packed set, -1 none.
extern int xdovodu_numpacksets;
// Per defined set its packed set or -1 (match_weighting_sets); with landmark characters the
// packed sets below xdovodu_non_landsets hold discrete ones, those up to
// xdovodu_num_landsets landmark ones.
extern int32_t* xdovodu_matchsets;
extern int xdovodu_non_landsets, xdovodu_num_landsets;
// Concavities of characters and sets: 0 proportional to the observed share of entries, 1
// matched on the relative costs of steps.
extern int multik_equalize;
extern int32_t* xdovodu_isinset_true;
// Per binary field (engine/weight_fields_state.h) the constant-weight flag of its character and,
// with several concavities, its character's fit table (padding: multik_zero_fits).
extern uint8_t* xdovodu_fixwt_pack;
extern double** multik_packdfitf;
// Per character, with several concavities: its own fit table by extra steps (null for the
// characters of the binary fields) and the factor (k_c + 1)/(konk + 1) of the characters whose
// fit is computed rather than looked up.
extern double** multik_fitf;
extern double* multik_eqfact;
extern double multik_zero_fits[5];

// The weighting code the engine's set-up and full optimization call, the same routines as
// weights/binary_matrix.h, weights/weight_sets.h and weights/autowt.h declare; the row is
// defined and filled by weights/weights_state.cpp. Called per tree or per character scored,
// never from the kernels or the move evaluators.
struct weighting_row {
    void (*prepare_binary_matrix)();
    void (*prepare_weighting_sets)(int for_search);
    void (*extrapolate_sets)();
    void (*xvodu_select_set_values)();
    void (*add_set_homoplasy)(int character, int set, double amount);
    double (*own_table_fit)(int c, const double* table, int64_t h);
    double (*xvodu_sets_fit)();
    void (*autowt_setup)(int mode);
    double (*autowt_tree_score)(const int32_t* tree, int mode);
    double (*autowt_char_score)(const int32_t* tree, int character);
};
extern const weighting_row weighting_calls;
}  // namespace zem
