// Argument readers of named expressions and of the commands that take user arrays, and the
// error raisers they share.
#pragma once
#include <cstdint>

namespace zem {

constexpr int MACSTR_SIZE = 1024;
extern char macstr[2][MACSTR_SIZE];  // the two string arguments of an expression
// The rearrangement a sprit/tbrit body is at: clipped node, root and destination.
extern int swap_clip_node, swap_reroot_node, swap_dest_node;

int read_block_arg();
// kind: 'x' characters, 'a' taxa, 't' trees, 'h' hosts.
int read_group_arg(int kind);
void read_string_word(int slot);
// The list target can take n values; its dimension record, or none under protection 0.
// A target given with subscripts is the sub-array its cell holds: the cell's value becomes the
// first cell written ("Variable does not exist" when it names no variable).
void take_subarray_target();
uint32_t* prepare_value_array(int n, const char* text);
void check_two_dim_array(int rows, int cols, const char* text);
int read_one_dim_array(int n);
double thismove_value(int option);
// A variable (a name, or a number shifted by the private shift) and its subscripts, published
// as the list target; returns the cell reached.
int read_list_target_reference();
int read_alignment_variable_name();
void read_alignment_variable(int cell, int32_t** rows, int r, int s);

[[noreturn]] void raise_need_closing_bracket();
[[noreturn]] void raise_no_ambaln_data();
[[noreturn]] void raise_no_such_node();
[[noreturn]] void raise_too_few_trees();
[[noreturn]] void raise_bad_character_number();
[[noreturn]] void raise_bad_taxon_number();

}  // namespace zem
