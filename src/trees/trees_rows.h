// What the tree commands call of the rooms above them: scores of stored trees and the collapse
// rule in force, text drawings, the collapse rule described and random rerooting, the
// taxonomy's categories and tree shapes, group correspondences, plain reading of tree files
// and trees kept in user arrays. Each row is declared here and defined, constant, by the room
// it calls. Declarations only.
#pragma once
#include <cstdint>

namespace zem {

// The engine (engine/interp_trees_engine_rows.cpp): prepare_optimization once after the data
// or settings changed, then per tree full_tree_score; the code of the collapse rule in force.
struct trees_engine_row {
    void (*prepare_optimization)();
    double (*full_tree_score)(int32_t* tree);
    int (*get_collapse_rule)();
};
extern const trees_engine_row trees_engine_calls;

// Drawings (display/interp_trees_display_rows.cpp): the clade of node (nt: the whole tree)
// drawn under treetitle with its node labels, and the labels cleared.
struct trees_display_row {
    int (*draw_tree)(const int32_t* tree, int node);
    void (*clear_node_labels)();
};
extern const trees_display_row trees_display_calls;

// The search room (search/interp_trees_search_rows.cpp): the description of the collapse rule
// in force, and a tree rerooted and resolved at random (1 when it changed).
struct trees_search_row {
    int (*show_collapse_rule)();
    int (*reroot_dichotomize_trees)(int32_t* tree, unsigned seed, int reroot, int quiet);
};
extern const trees_search_row trees_search_calls;

// The taxonomy (taxonomy/interp_trees_taxonomy_rows.cpp): its tree shapes, and the categories
// the outgroup command reads.
struct trees_taxonomy_row {
    void (*tree_shapes_generate)();
    int (*taxonomy_category_lookup)(int8_t* flags);
    int (*taxonomy_taxon_in_category)(int t, int category);
    int (*taxonomy_node_named)(int node);
};
extern const trees_taxonomy_row trees_taxonomy_calls;

// Consensus (consensus/trees_consensus_row.cpp): the groups of source matched in target.
struct trees_consensus_row {
    void (*show_group_matches)(const int32_t* source, const int32_t* target, int32_t* corr,
                               int8_t* excl, int mode);
};
extern const trees_consensus_row trees_consensus_calls;

// The macro language (macro/interp_trees_macro_rows.cpp): fn(ctx) run with the current input
// read as data, without expansion, however it ends; and the user array that holds or
// receives a tree ("tvault").
struct trees_macro_row {
    void (*read_plainly)(void (*fn)(void*), void* ctx);
    int (*read_tree_array_target)(const char* text);
    void (*check_tree_array)();
    void (*copy_tree_array)(int32_t* tree);
    void (*store_tree_array)(const int32_t* tree);
};
extern const trees_macro_row trees_macro_calls;

}  // namespace zem
