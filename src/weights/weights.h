// Weighting schemes: the settings the interpreter starts.
#pragma once
#include <cstdint>
#include "weights/fit_tables.h"
#include "weights/weights_state.h"

namespace zem {

// Drops a user-defined weighting function (a new data set is read), with a note saying so.
void reset_weighting_function();
}  // namespace zem
