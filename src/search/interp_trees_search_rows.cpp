// The rows through which the interpreter and the tree commands call the search room: the seed
// increment of "rseed", the collapse rule described, and trees rerooted and resolved at
// random. Defines the rows only.
#include "interp/interp_rows.h"
#include "trees/trees_rows.h"
#include "search/collapse_cmd.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_cmds.h"

namespace zem {

extern const interp_search_row interp_search_calls = {read_seed_increment};

extern const trees_search_row trees_search_calls = {show_collapse_rule, reroot_dichotomize_trees};

}  // namespace zem
