// What the interpreter calls of the rooms above it: the macro expander's read pointer and loop
// levels, the slave's start-up, polls and ending, the C-script run, the landmark workers, the
// drawings left open, the engine's resets, the file readers and the settings other rooms keep.
// Each row is declared here and defined, constant, by the room it calls. Declarations only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zem {

// The macro language (macro/interp_trees_macro_rows.cpp): the read pointer the expander shares
// with the plain reader, the loop levels and variable scope of input levels, and the error
// path's end of every loop.
struct interp_macro_row {
    void (*enable_macros_quietly)();
    void (*set_macro_float_digits)(int n);
    char* (*get_macro_read_pointer)();
    void (*set_macro_read_pointer)(char* p);
    int (*macro_next_char_e)();
    int (*get_loop_level)();
    char* (*get_macro_heap_top)();
    int (*get_highest_variable)();
    void (*set_highest_variable)(int n);
    void (*set_file_loop_base)(int loop_level, int shift);
    void (*dename_file_variables)(char* heap_mark);
    void (*report_loop_error_line)(int nested);
    void (*abort_macro_loops)();
    void (*reset_reconstruction_level)(int level);
    void (*list_macro_expressions)();
    // The nested instruction runners: the swap iterator's level and end, the tree walk's skip.
    int (*get_macroswaploop)();
    int (*get_endswap_flag)();
    void (*cmd_endswap)();
    void (*travtree_skip_descendants)();
    void (*forget_variable_names_from)(int count);
};
extern const interp_macro_row interp_macro_calls;

// Parallel runs (parallel/interp_parallel_row.cpp): a slave's start-up by its command-line
// word, its reception of data and trees, its polls of the master and its ending, the master's
// stop of every job.
struct interp_parallel_row {
    void (*just_numprocs)();
    void (*mpi_just_numprocs)();
    void (*slave_setting_data)();
    void (*mpi_slave_setting_data)();
    void (*mpi_slave_init)(int flag);
    void (*mpi_startup_init)();
    void (*slave_receive_data)();
    void (*mpi_slave_receive_data)();
    void (*slave_receive_trees)();
    int (*slave_poll_parent)();
    void (*ptbr_command)();
    int (*slave_return)();
    void (*set_return_text)();
    void (*slave_send_results)();
    void (*mpi_slave_send_results)();
    void (*mpi_slave_close)();
    void (*pzem_stop)(int which, int code);
    void (*mpi_pzem_stop)(int which, int code);
    void (*restore_macro_ram)();
    void (*autosave_slave_results)(FILE* fp);
};
extern const interp_parallel_row interp_parallel_calls;

// The C-script interpreter (cscript/interp_cscript_row.cpp): its flags and tracked memory reset
// after an error or a run, the script failed at its position, its state handed to commands.
struct cscript_parse_state_rec;
struct interp_cscript_row {
    void (*cscript_reset_flags)();
    void (*safe_mem_free_all)(int flag);
    void (*clear_c_swap)();
    // Does not return.
    void (*cscript_fail)(const cscript_parse_state_rec* where, const char* fmt, ...);
    void (*cscript_export_state)();
};
extern const interp_cscript_row interp_cscript_calls;

// Landmarks (landmarks/interp_landmarks_row.cpp): the search workers stopped before the search
// memory goes, the block reader's state forgotten after an error.
struct interp_landmarks_row {
    void (*lmthreads_stop)();
    void (*lm_reset_reading)();
};
extern const interp_landmarks_row interp_landmarks_calls;

// Drawings (display/interp_trees_display_rows.cpp): every open SVG document ended at exit; the
// name of one not all written, or an empty text.
struct interp_display_row {
    std::string (*close_svg_file_at_exit)();
};
extern const interp_display_row interp_display_calls;

// The engine (engine/interp_trees_engine_rows.cpp): the character weights put back after an
// error, the working tree of a running search, the collapse rule installed at start-up.
struct interp_engine_row {
    void (*restore_char_weights)();
    int32_t* (*get_current_tree)();
    void (*set_collapse_rule)(int code);
};
extern const interp_engine_row interp_engine_calls;

// The data readers and groups (data/interp_data_row.cpp): the file formats "procedure" hands
// over to, and the host a role word ("myself", "master", "parent") names.
struct interp_data_row {
    void (*read_fasta_file)(int mode);
    void (*read_newick_treefile)();
    void (*read_nexus_file)();
    int (*host_of_role_word)(const char* word);
};
extern const interp_data_row interp_data_calls;

// The tree buffer (trees/treebuf.cpp): the buffer resized to m trees.
struct interp_trees_row {
    int (*set_tree_space)(int m, int report_mode);
};
extern const interp_trees_row interp_trees_calls;

// The settings of "rseed" and "taxname" kept by higher rooms: the seed increment of the search
// commands (search/interp_trees_search_rows.cpp), the state permutations and renaming of the
// distance comparisons (dcomp/interp_dcomp_row.cpp), a taxon moved in the taxonomy
// (taxonomy/interp_trees_taxonomy_rows.cpp).
struct interp_search_row {
    void (*read_seed_increment)();
};
extern const interp_search_row interp_search_calls;
struct interp_dcomp_row {
    void (*rename_taxa)();
    void (*xperm_undo)();
};
extern const interp_dcomp_row interp_dcomp_calls;
struct interp_taxonomy_row {
    void (*taxonomy_relocate_taxon)();
};
extern const interp_taxonomy_row interp_taxonomy_calls;

}  // namespace zem
