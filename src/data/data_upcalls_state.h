// The rows through which the data room calls the rooms above it: the readers and writers of
// data ask them for work on the data they read (searches, scores, landmark blocks, trees). Each
// row is defined and filled, constant, by the room that does the work. Declarations only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

struct lm_tables;  // landmarks/landmarks_state.h

// The search side, as the data room calls it. Filled by search/schsup/minmax_cmds.cpp.
struct data_search_row {
    // Sets the minimum of every active Sankoff character by a search on that character alone.
    void (*sankoff_minima_by_search)();
};
extern const data_search_row data_search_calls;

// The sector searches' tables that live with a data set (search/sectors.h). Filled by
// search/sector_data_calls.cpp.
struct data_sector_row {
    // The tracking chart and the recursion slots, allocated with the data set's arrays.
    void (*alloc_sector_tables)();
    void (*forget_sector_recursion_slots)();
};
extern const data_sector_row data_sector_calls;

// The engine, as the readers and writers call it. Filled by engine/data_engine_calls.cpp.
struct data_engine_row {
    // Set by every matrix reader: the pass routines for the cell width, the node-cluster size.
    void (*set_char_passes)();
    void (*set_clustersize_for_nt)();
    // Full optimization of stored trees (engine/engine.h): prepare_optimization once after the
    // data or settings changed, then per tree one of the others.
    void (*prepare_optimization)();
    void (*optimize_tree)(int32_t* tree);
    void (*downpass_all_chars)(int32_t* tree);
    // full_tree_score with the steps of complexes of linked characters shared out to their
    // member characters.
    double (*full_tree_score_sharing_links)(int32_t* tree);
};
extern const data_engine_row data_engine_calls;

// The landmark room, as the readers and writers call it (the routines of the same names with
// lm_ before them, landmarks/landmarks.h). Filled by landmarks/landmark_data_calls.cpp.
struct data_landmark_row {
    void (*free_data)();
    lm_tables (*take_tables)();
    void (*put_tables)(const lm_tables& t);
    void (*move_tables)(const char* from, uint64_t size, std::ptrdiff_t shift, int rows);
    int (*read_block)(int first, int dims, int taxon, int pos);
    void (*copy_taxon_confs)(int from, int to);
    void (*check_read_data)();
    void (*write_block)(int first, int end, int mode, const uint8_t* chars, const uint8_t* nodes,
                        const uint8_t* points);
    char** (*state_names)(const uint8_t* chars);
    int (*char_dims)(int c);
    int (*taxon_has_points)(int t, int c);
    void (*invalidate_minima)(int how);
    void (*read_tps_args)(int& k, int& t);
    void (*export_tps)(std::FILE* f, int k, int t);
    void (*tps_saved)(int k, int t);
};
extern const data_landmark_row data_landmark_calls;

// The alignment sets of the links room (links/ambaln.h), as the costs and group statements
// call them. Filled by links/ambaln_data_calls.cpp.
struct data_links_row {
    // costs >> ... ;   reads the user costs between parts of ambiguous homology, or with ";"
    // next writes them
    void (*read_ambaln_costs)();
    void (*write_ambaln_costs)();
    // Reads "S" (one_group: "S L G") after "alnset=" ("alngrp=") and sets sel[c] to 1 for every
    // character of set S (of group G of level L).
    void (*select_ambaln_chars)(uint8_t* sel, bool one_group);
};
extern const data_links_row data_links_calls;

// The weighting room's optimization of one character (weights/soft_minmax.h), as the minimum
// steps call it. Filled by weights/soft_minmax_data_calls.cpp.
struct data_weights_row {
    double (*soft_optimize)(int c, int ninternal);
};
extern const data_weights_row data_weights_calls;

// The macro reader, as the NEXUS reader calls it. Filled by macro/macro_data_calls.cpp.
struct data_macro_row {
    // Where the macro reader stands (an error report shows that place).
    void (*set_read_pointer)(char* p);
    // Passes the "#NEXUS" header and the character after it.
    void (*skip_macro_chars)();
    // Runs body with the current input read as data, with no expansion: the plain reader takes
    // over from where the macro reader stands, and the macro reader goes on afterwards from
    // where the plain one stopped.
    void (*read_unexpanded)(void (*body)());
};
extern const data_macro_row data_macro_calls;

// The matrix editor of "xread =" (dcomp/dcomp.h). Filled by dcomp/dcomp_data_calls.cpp.
struct data_dcomp_row {
    void (*edit_matrix)();
};
extern const data_dcomp_row data_dcomp_calls;

// The display room's tables that live with a data set (display/display.h). Filled by
// display/display_data_calls.cpp.
struct data_display_row {
    void (*alloc_shrink_nodes)();
    void (*alloc_tree_tags)();
    // Draws tree anc (an ancestor vector) with each node of order labelled by its entry of
    // lengths, under the title "Branch lengths of model tree".
    void (*draw_model_tree)(const int32_t* anc, const std::vector<int32_t>& order,
                            const std::vector<double>& lengths);
};
extern const data_display_row data_display_calls;

// The tables of parallel jobs that live with a data set (parallel/parallel.h). Filled by
// parallel/parallel_data_calls.cpp.
struct data_parallel_row {
    void (*alloc_parallel_tables)();
};
extern const data_parallel_row data_parallel_calls;

// The tree room, as the readers and writers call it. Filled by trees/tree_data_calls.cpp.
struct data_trees_row {
    // The open tree file (trees/tree_write.h): its header written again after a new data set,
    // and the report of a failed write.
    void (*write_tree_file_header)(std::FILE* f);
    void (*check_tree_file_written)();
    // Reads the rest of a NEXUS file's TREES block into the tree buffer.
    void (*read_nexus_trees_block)();
    // The tree buffer (trees/treebuf.h): stored tree n (refused when there is none), and a
    // new slot named so, at trees_in_mem.
    int32_t* (*get_tree)(int n);
    int (*add_tree_slot)(const char* name, int may_grow);
    // Random orders (trees/random_order.h).
    void (*random_order_masked)(int n, int* list, int first, const uint8_t* mask);
    // Tree groups (trees/tree_groups.h, trees/treebuf.h).
    void (*set_tree_group_name)(int g, const char* name);
    void (*auto_tree_group)(const char* name, int first, int end);
    void (*put_tree_in_group)(int slot, int g);
    void (*clear_model_tree_group)();
    // Brings the tag tree's sizes up to date with txtr (trees/tree_tags.h).
    void (*recompute_tag_sizes)();
    // Walks of a tree (trees/tree_repr.h, trees/tree_utils.h).
    void (*build_child_lists)(const int32_t* tree, int32_t* first, int32_t* next, int32_t* last,
                              int32_t* forks);
    int (*descendant_list)(int32_t* list, const int32_t* tree, int bound, int node);
    int (*count_tree_terminals)(const int32_t* tree);
    // The once-a-second poll of long loops (trees/condense.h).
    bool (*poll_tree_loop)();
    // The parenthetical writers of exported files (trees/newick_write.h).
    std::string (*exported_taxon_name)(int t);
    void (*write_tree)(int node);
    void (*write_tagged_tree)(int node);
    int (*tree_carrying_tag_lengths)();
};
extern const data_trees_row data_trees_calls;

}  // namespace zem
