// Small routines shared by the named expressions and the script functions: a substring search,
// the count of binary trees, a sample standard deviation, folding a user array into its
// minimum, maximum, mean or sum, wide random integers, block ends and ambiguous-homology sets.
#pragma once
#include <cstdint>

namespace zem {

// The accumulator and the count of values of fold_array_values.
extern double mimame;
extern int numcalcvals;

// Position in a just past the first occurrence of b; 0 when b is empty, longer than a or absent.
int find_substring(const char* a, const char* b);
// Unrooted binary trees of n taxa: 1 below 4, else 3 * 5 * ... * (2n - 5).
double num_unrooted_trees(int n);
// Sample standard deviation (divisor n - 1) of x[0..n-1].
double stddev_of_values(const double* x, int n);
// Folds count values of variable v (from index k of its first dimension; -1 all) whose first
// cell is s: mode 'i' minimum, 'a' maximum, 'e' mean, any other letter sum. Deeper dimensions
// are folded whole. The result is also left in mimame.
double fold_array_values(int v, int s, char mode, int nested, int k, int count);
// A draw of the macro generator from 0 to n - 1 (n at least 1), wider than its 15 bits.
int64_t macro_random_below(uint64_t n);
// The first and last character of block b (block numbers never decrease along the characters).
int first_character_of_block(int b);
int last_character_of_block(int b);
// Sets of ambiguous homology in use.
int ambaln_base_count();

}  // namespace zem

namespace zem {

// A user variable as the argument of a named expression (after "[" when bracket is set): a name
// gives its number, a number is taken from the run file's variable base; checked against Maxvars.
int read_variable_argument(bool bracket);

// Scratch from the low end of the arena, given back when the scope ends (errors included).
struct low_scratch_mark {
    void* first = nullptr;
    void keep(void* p) {
        if (!first) first = p;
    }
    ~low_scratch_mark();
};

}  // namespace zem
