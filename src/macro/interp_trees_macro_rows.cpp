// The rows through which the interpreter and the tree buffer call the macro language: the read
// pointer, loop levels and variable scope of input levels, the error path's end of every loop,
// the plain reading of tree files, and trees kept in user arrays. Defines the rows only.
#include "interp/interp_rows.h"
#include "trees/trees_rows.h"
#include "macro/macro.h"

namespace zem {

extern const interp_macro_row interp_macro_calls = {
    enable_macros_quietly,     set_macro_float_digits,     get_macro_read_pointer,
    set_macro_read_pointer,    macro_next_char_e,          get_loop_level,
    get_macro_heap_top,        get_highest_variable,       set_highest_variable,
    set_file_loop_base,        dename_file_variables,      report_loop_error_line,
    abort_macro_loops,         reset_reconstruction_level, list_macro_expressions,
    get_macroswaploop,         get_endswap_flag,           cmd_endswap,
    travtree_skip_descendants, forget_variable_names_from,
};

extern const trees_macro_row trees_macro_calls = {
    [](void (*fn)(void*), void* ctx) {
        macro_reading_suspended plain;
        fn(ctx);
    },
    read_tree_array_target,
    check_tree_array,
    copy_tree_array,
    store_tree_array,
};

}  // namespace zem
