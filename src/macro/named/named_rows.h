// The named expressions of the macro language, family by family: each family's file holds its
// rows (name, help text, handler), ended by a row with no name. The evaluator and the "help+"
// listing take the families in the order of named_expression_families.
#pragma once
#include "macro/macro_expr.h"
#include <cstdint>

namespace zem {

// Tree scores: length, score, fit, homo and their soft forms (named/scores.cpp).
extern const named_expression_row named_rows_scores[];
// Characters, taxa, data and settings of the data (named/data_names.cpp).
extern const named_expression_row named_rows_data[];
// Trees, nodes and groups (named/tree_names.cpp).
extern const named_expression_row named_rows_trees[];
// Names that write lists of values into the target array (named/list_names.cpp).
extern const named_expression_row named_rows_lists[];
// Tree comparisons and supports (named/compare_names.cpp).
extern const named_expression_row named_rows_compare[];
// Search state, iterators and settings (named/search_names.cpp).
extern const named_expression_row named_rows_search[];
// Landmarks, likelihoods and linked characters (named/lm_lik_names.cpp).
extern const named_expression_row named_rows_lmlik[];
// Numbers, statistics and user variables (named/numeric_names.cpp).
extern const named_expression_row named_rows_numeric[];
// Strings, input files and the system (named/string_names.cpp).
extern const named_expression_row named_rows_strings[];
// The place of the process among parallel jobs (named/parallel_names.cpp).
extern const named_expression_row named_rows_parallel[];

// Tracked sectors ("biginsect", "bignotsect", "nodtosect"): the tracking chart (per node of
// the big tree its node in the big tree's sector tree, -1 none), its length and that sector
// tree. Valid at the first level of a tracked sector recursion and in a task (a task running
// a sector reads what its master sent); elsewhere the expression named ends the command.
struct tracked_sector_chart {
    const int32_t* chart;
    int limit;
    const int32_t* big;
};
tracked_sector_chart read_tracked_sector_chart(const char* name);
// The node of stored tree `tree` with the group of big-tree node `node`, -1 when none.
int tracked_node_in_tree(const tracked_sector_chart& c, int node, int tree);

}  // namespace zem
