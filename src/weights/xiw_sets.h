// The weighting sets as the move evaluators of extended implied weighting see them, declared
// with the engine's kernels that read them (engine/xiw_weight_sets.h).
#pragma once
#include "engine/xiw_weight_sets.h"
