// Whole-array work of the macro language: the operand reader of array commands, the operator
// codes shared by "set *" and the value transfers, the cell-by-cell engine, the sort into
// indices, the matrix forms of "set", and the regression of two arrays ("var &").
#pragma once
#include <cstdint>

namespace zem {

// One array operand as read: the variable, the subscripts given, the cell they reach, the
// first cell of the (sub-)array and the dimensions left after the subscripts.
struct user_array_ref {
    int var;
    int given;
    int cell;
    int first;
    int dims_left;
};
// Reads a variable (a name, or a number shifted by the private shift unless names_only, which
// refuses numbers) and its subscripts.
user_array_ref read_user_array_ref(bool names_only);
// The size of the k-th dimension left after the subscripts.
int array_ref_extent(const user_array_ref& r, int k);
// Refuses a vector of n cells from first on that does not lie inside the store (a pointer
// cell re-set under protection 1 can point a sub-array anywhere).
void check_vector_in_store(long long first, long long n);

// The pending operator of "set *" and of value transfers: the low 16 bits hold one code, bit
// 16 the "op=" form, bit 17 the ":" form, bit 18 random fills; -1 when none.
extern int daopis;
constexpr int DAOP_KEEP_TARGET = 0x10000, DAOP_COLON = 0x20000, DAOP_RANDOM = 0x40000;
extern int transtartx, transtarty, transtartz, transdepx, transdepy, transdepz;
extern int raytransx, raytransy, raytransz;
extern int transuseconsty, transuseconstz;
extern double transconstisy, transconstisz;

double combine_values(double old_value, double new_value);
void combine_into_variable(int var, const int* subs, int nsubs, double value);
void combine_into_variable_checked(int cell, int count);
void operate_arrays(int a, int b, int c);
void sort_array_to_indices(int a, int b);

void set_array_operation();
void set_sort_indices();
void set_mds();
void set_rotate_points();
void set_extract_column();
void set_square_matrix();

// "var &" and the array readers it shares with the X-Y graphs.
extern int SVG_x_ray_shift;
void read_xy_arrays(int* x_start, int* y_start, int* n);
// One array of a graph or regression (which: 'X', 'Y' or 'Z') with its options "+S", "-T" and
// "/N": its first cell and count after them, its full size, and whether options were given.
void read_xy_one(char which, int* start, int* count, int* full, bool* limited);
void read_vector_variable(int* start, int n);
void regress_arrays();
// Prints the name of the variable whose first cell is start through the format named ("%s"),
// or its number through numbered ("%i").
void print_regression_operand(int start, const char* named, const char* numbered);
double expr_regr();
double expr_regalfa();
double expr_regbeta();

}  // namespace zem
