// Step-matrices: named tables of transformation costs defined once with "smatrix" and copied
// into the cost rows of any number of characters; also the ban of unobserved states.
#pragma once
#include <cstdint>

namespace zem {

constexpr int NUM_STEP_MATRICES = 32;
constexpr int STEP_MATRIX_STATES = 32;
constexpr int STEP_MATRIX_NAME_SIZE = 32;

// Entry [m][i][j]: the cost of changing state i into state j in matrix m.
extern int32_t stepmatrix[NUM_STEP_MATRICES][STEP_MATRIX_STATES][STEP_MATRIX_STATES];
extern char stepmatrixname[NUM_STEP_MATRICES][STEP_MATRIX_NAME_SIZE];
// Which matrices are defined: defstepmat (data/data.h), cleared once at start-up.

// smatrix < ;  smatrix ; | * ;  smatrix =N (name) statements ;  smatrix +name chars ;
// smatrix & [+|-|<] ;  smatrix | ;   (complexes, data/complexes.h)
void cmd_smatrix();
// Lists (opt ';') or saves (opt '*') every defined step-matrix; consumes the option.
void list_step_matrices(int opt);
// Forbids every change to or from a state that no taxon shows, in every Sankoff character.
void ban_unobserved_states();

}  // namespace zem
