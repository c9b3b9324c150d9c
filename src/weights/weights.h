// Weighting schemes as other rooms see them: the fit tables and the weighting state.
#pragma once
#include "weights/fit_tables.h"
#include "weights/weights_state.h"
