// The rows through which the interpreter and the tree commands call the engine: the weights put
// back after an error, a search's working tree, the collapse rule, and the full optimization
// of stored trees. Defines the rows only.
#include "interp/interp_rows.h"
#include "trees/trees_rows.h"
#include "engine/collapse.h"
#include "engine/engine.h"

namespace zem {

extern const interp_engine_row interp_engine_calls = {
    restore_char_weights,
    get_current_tree,
    set_collapse_rule,
};

extern const trees_engine_row trees_engine_calls = {
    prepare_optimization,
    full_tree_score,
    get_collapse_rule,
};

}  // namespace zem
