// The macro language's state as the rest of the program sees it. Until the expander exists
// macros stay off, so the plain reader's position is the only read position.
#include "macro/macro.h"
#include "interp/input.h"

namespace zem {

unsigned char domacros = 0;
unsigned char menuing = 0;
int doing_user_progress = 0;
int use_menuscopes = 0;
int disallowing = 0;
int addatvar = 0;
int highest_varname = 0;
int write_tables_to_arrays = 0;

static int macro_float_digits = 6;
static char* macro_read_pointer = nullptr;

void set_macro_float_digits(int n) { macro_float_digits = n < 0 ? 6 : n; }
void enable_macros_quietly() {}
char* get_macro_read_pointer() { return macro_read_pointer ? macro_read_pointer : get_read_pos(); }
void set_macro_read_pointer(char* p) { macro_read_pointer = p; }
int get_loop_level() { return -1; }
char* get_macro_heap_top() { return nullptr; }
int get_highest_variable() { return highest_varname > addatvar ? highest_varname : addatvar; }
void set_highest_variable(int n) { highest_varname = n; }
void set_file_loop_base(int, int shift) { addatvar = shift; }
void dename_file_variables(char*) {}
void report_loop_error_line(int) {}
void abort_macro_loops() {}
void reset_reconstruction_level(int) {}
void copy_int_table_to_array(int, const int32_t*) {}
void copy_double_table_to_array(int, const double*) {}

int num_defdvarnames = 0;
int ignore_dollars = 0;
char** cursinsts = nullptr;
int curse_recs_level = 0;
int gkeep_reconstructing = 1;
int now_doing_iternucrecs = 0;
int allow_hold_for_forfiles = 0;
int allow_hold_changes = 0;
int get_macroswaploop() { return -2; }  // no swap loop: never a loop level
int get_endswap_flag() { return 0; }
void cmd_endswap() {}
void travtree_skip_descendants() {}
void forget_variable_names_from(int count) { num_defdvarnames = count; }

}  // namespace zem
