// What the rest of the program reads and calls of the macro language: its switches, the
// expander's read pointer, the variable scope of input levels, the loop state, the user
// variables and the readers of macro values and expressions.
#pragma once
#include <cstdio>
#include <string>
#include <cstdint>
#include "macro/macro_switches_state.h"

namespace zem {

void set_macro_float_digits(int n);
void enable_macros_quietly();
void macros_on();
void macros_on_if_off();
void set_macros_on_off(int on);
char* get_macro_read_pointer();
void set_macro_read_pointer(char* p);
int get_loop_level();
char* get_macro_heap_top();
int get_highest_variable();
void set_highest_variable(int n);
int free_variable_cells();
void set_file_loop_base(int loop_level, int shift);
void dename_file_variables(char* heap_mark);
void report_loop_error_line(int nested);
void abort_macro_loops();
// Drops the nesting of the iterators back to the level; with 0 (after every error) every
// iterator ends and the macro heap it held is given back.
void reset_reconstruction_level(int level);
// Stores a table's values into the user array chosen by "maketable".
void copy_int_table_to_array(int count, const int32_t* values);
void copy_double_table_to_array(int count, const double* values);
extern int array_for_tables_start, array_for_tables_shifted_start;
void cmd_maketable();
// Files opened for parsing ("hifile"): the file chosen by an optional "[name]" (the active one
// by default), the line counts, and the next word of the chosen file ("$hifstring").
void cmd_hifile();
std::FILE* select_input_file(int* row_out);
void count_input_file_line();
int input_file_line_count(int row);
std::string read_input_file_word();

// Read and set by the nested instruction runners and "runc".
int get_macroswaploop();
int get_endswap_flag();
void cmd_endswap();
void travtree_skip_descendants();
void forget_variable_names_from(int count);

// Complexes of linked characters and "iternucrecs": the code of complexes tells the iterator
// the number of members of complex n and the state of member k in recoded state s of complex
// n (negative: inapplicable), and calls report_complex_reconstruction for every
// reconstruction r (states: the recoded state of every node of the tree); it returns 0 when
// the iteration must stop. "recsteps[k]" reads the steps of member k of the complex being
// iterated. A script's array of states per member, or none.
struct complex_members_rec {
    int (*count)(int n);
    int (*state)(int n, int s, int k);
    double (*steps)(int k);
};
extern complex_members_rec complex_members;
extern double** values_iternucrecs_C;
int report_complex_reconstruction(const int* tree, int r, const int* states, int n);

// The character steps of the macro reader that readers outside it use: the next non-blank
// character (b) and the next character (e), neither consumed. "procedure" looks at a file's
// first block and the character after "/" with them.
int macro_next_char_b();
int macro_next_char_e();
// Passes the "#NEXUS" header and the character after it (the NEXUS reader's start).
void skip_macro_chars();
// While it lives, the current input is read as data, with no expansion: the plain reader
// takes over from where the macro reader stands, and the macro reader goes on afterwards
// from where the plain one stopped (NEXUS and Newick files read with macros on).
class macro_reading_suspended {
public:
    macro_reading_suspended();
    ~macro_reading_suspended();
    macro_reading_suspended(const macro_reading_suspended&) = delete;
    macro_reading_suspended& operator=(const macro_reading_suspended&) = delete;

private:
    bool suspended_ = false;
};
// On: "$", quotes, "%" and "#" are read as plain characters (bracketed instruction texts).
void set_literal_reading(int on);
extern int reading_sectsch_insts;  // sector instructions: neither "," nor "#" is special

// User variables: cells as doubles, or as 32-bit integers while nofloats is set.
extern int nofloats;
extern double* usvar;
extern int32_t* iusvar;
double user_variable_value(int v, const int* subs, int n);

// Values and expressions of the macro language, read from the command text.
double read_macro_value();
int read_macro_integer();
double eval_macro_expression();
int eval_condition_text(char* text);
void expect_closing_bracket();
// "help+": the named expressions.
void list_macro_expressions();

// Trees and tags in user arrays. The tags of nodes 0 (or nt with internal_only) to count - 1
// from the cells from v on: with codes, -1 to -5 as the one-letter tags; with a character
// (else -1) as its state names. And back: the tags of nodes 0 to count - 1 into the cells.
void variable_to_tags(int v, int count, int codes, int internal_only, int character);
void tags_to_variable(int v, int count, int codes);
// "tvault !": the array that holds or receives a tree, read as the list target (a variable
// and its subscripts; text names the command when it cannot hold nodz values); returns the
// variable. check_tree_array ends the command unless the nodz cells of the target hold a
// tree; copy_tree_array then takes it, store_tree_array writes a tree there.
int read_tree_array_reference();
int read_tree_array_target(const char* text);
void check_tree_array();
void copy_tree_array(int32_t* tree);
void store_tree_array(const int32_t* tree);
// "ttags & ... xysave V": reads and checks V (a row of x and y for every node of the tag
// tree); after the layout, the coordinates of the nodes go there.
void read_svg_coordinates_variable();
void store_svg_node_coordinates(const int* x, const int* y);

// Per-point values of graphs of user arrays: point i of the arrays starting at the three
// cells; the colour of point i from the colour array (R*65536 + G*256 + B, the top byte
// choosing the symbol, returned) and its size from the size array.
void svg_point_values(int xcell, int ycell, int zcell, int i, double* x, double* y, double* z);
int svg_pen_colour(int i, int* r, int* g, int* b);
int svg_pen_size(int i);

// The "set" command on a stored text (what would follow the word "set", ending with ";").
void run_set_from_text(const char* text);

}  // namespace zem
