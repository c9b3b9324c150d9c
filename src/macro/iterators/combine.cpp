// "combine": a body run once for every combination of elements 0 to X-1 (of min to max
// elements, each set before its extensions), for every permutation of X elements, or for
// every arrangement of a matrix of element numbers (one iterator level per row).
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "macro/expr_args.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include <algorithm>
#include <cstring>

namespace zem {

// The permutation arrays of level `level`: n + 1 entries each, the counter's digits zeroed.
void alloc_permutation_arrays(int level, int n) {
    // The extra entry matches build_permutation, which copies n + 1 values. Digits that are all
    // zero stand for no exchanges, so the first permutation built is the base list itself.
    unsigned bytes = static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(n + 1));
    curse_recs_perm[level] = reinterpret_cast<int32_t*>(macro_heap_alloc(bytes));
    curse_recs_poly[level] = reinterpret_cast<int32_t*>(macro_heap_alloc(bytes));
    for (int i = 0; i <= n; ++i) curse_recs_perm[level][i] = curse_recs_poly[level][i] = 0;
    curse_recs_plen[level] = n;
}

// The next value of the level's counter (digit n-2 the least significant, digit i counting
// 0 to n-1-i); 0 after the last.
int next_permutation_counter(int level) {
    // Counts like an odometer whose wheels differ in size, giving n! values in all. For n = 3 the
    // digits run 00, 01, 10, 11, 20, 21; the next call returns 0 and leaves them at zero again.
    // With n = 1 there is no digit to raise and it returns 0 at once.
    const int n = curse_recs_plen[level];
    int32_t* digit = curse_recs_poly[level];
    for (int i = n - 2; i >= 0; --i) {
        if (++digit[i] < n - i) return 1;
        digit[i] = 0;
    }
    return 0;
}

// The base list with the counter's exchanges applied, into the level's permutation.
void build_permutation(int level, const int32_t* base) {
    const int n = curse_recs_plen[level];
    int32_t* perm = curse_recs_perm[level];
    const int32_t* digit = curse_recs_poly[level];
    // Starts from the base each time, not from the previous permutation, so that each counter
    // value gives its own arrangement.
    std::memcpy(perm, base, sizeof(int32_t) * static_cast<size_t>(n + 1));
    // The exchanges go from left to right, each with a place at or after i. For base 1 2 3 and
    // digits 1, 1, the first exchange gives 2 1 3 and the second 2 3 1. The digit's limit of n-1-i
    // keeps the index inside the list.
    for (int i = 0; i + 1 < n; ++i)
        if (digit[i] > 0) std::swap(perm[i], perm[i + digit[i]]);
}

namespace {

constexpr const char* COMBINE_ARRAY_TEXT = "Command \"combine\" can't use specified variable;\nit";

void run_combination_body() { run_user_commands(3); }

// Walks the sets depth first, with elements[0..p] rising and v the value to try at place p. For x
// = 3 with 1 to 2 elements the body sees 0; 0 1; 0 2; 1; 1 2; 2. Nothing runs when x is not
// positive or is below the least size.
void combinations(int first, int x, int least, int most, int32_t* elements) {
    if (x <= 0 || least > x) return;
    if (least == 1 && most == 1) {
        for (int v = 0; v < x && gkeep_reconstructing == 1; ++v) {
            listsize = 0;
            store_cell_value(first, v);
            run_combination_body();
        }
        return;
    }
    int p = 0, v = 0;
    for (;;) {
        elements[p] = v;
        if (p >= least - 1) {
            // listsize holds the index of the last element, not the number of elements, which is
            // why the single-element loop above sets it to 0.
            listsize = p;
            for (int i = 0; i <= p; ++i) store_cell_value(first + i, elements[i]);
            run_combination_body();
        }
        // A set that can still grow gets another place. At place 0 this happens even when v is the
        // highest value, and the test below or the end of the loop deals with it; deeper down, the
        // highest value means a step back.
        if (p + 1 < most) {
            if (p == 0) {
                p = 1;
            } else if (v == x - 1) {
                --p;
                v = elements[p];
            } else {
                ++p;
            }
        }
        // One step back is enough: the values rise strictly, so the one at the place before is
        // below x - 1 and can still be raised. Only at place 0 can v then reach x, which ends the
        // walk.
        if (p + 1 >= most && v == x - 1) {
            --p;
            v = elements[p];
        }
        ++v;
        if (v >= x || gkeep_reconstructing == 0) break;
    }
}

void permutations(int level, int first, int x, int32_t* base) {
    if (x < 1) return;
    // Entries run from 1 to x and are lowered by one when stored, so the user's cells receive 0 to
    // x-1. For x = 3 the order is 0 1 2, 0 2 1, 1 0 2, 1 2 0, 2 1 0, 2 0 1.
    for (int i = 0; i < x; ++i) base[i] = i + 1;
    base[x] = 0;
    alloc_permutation_arrays(level, x);
    do {
        build_permutation(level, base);
        for (int i = 0; i < x; ++i) store_cell_value(first + i, curse_recs_perm[level][i] - 1);
        run_combination_body();
    } while (next_permutation_counter(level) && gkeep_reconstructing != 0);
}

// A row's permutation is taken when the entries that become -1 stand in increasing order.
bool matrix_row_accepted(int level, int allowed) {
    // Entries above `allowed` all turn into -1, so permutations that differ only in their order
    // would give the same row; this keeps one of them. With three columns and allowed 1, 1 2 3 is
    // taken and 1 3 2 is not, which leaves three rows out of six: 0 -1 -1, -1 0 -1 and -1 -1 0.
    const int n = curse_recs_plen[level];
    const int32_t* perm = curse_recs_perm[level];
    int last = 0;
    for (int i = 0; i < n; ++i) {
        if (perm[i] <= allowed) continue;
        if (perm[i] < last) return false;
        last = perm[i];
    }
    return true;
}

// The row's next accepted permutation; false when its counter has run out.
bool next_matrix_row(int level, int allowed, const int32_t* base) {
    // On false the digits are back at zero, but the permutation is still the last one tried,
    // accepted or not; the caller must rebuild it.
    while (next_permutation_counter(level)) {
        build_permutation(level, base);
        if (matrix_row_accepted(level, allowed)) return true;
    }
    return false;
}

// Row 0 stays at 0 to columns-1, and the other rows turn like an odometer with the last row
// fastest. With three columns and allowed values 2 and 1 for rows 1 and 2, there are 6 times 3, or
// 18, arrangements.
void matrix_arrangements(int start, int rows, int columns, const int32_t* allowed, int first,
                         int32_t* base) {
    for (int i = 0; i < columns; ++i) base[i] = i + 1;
    base[columns] = 0;
    for (int r = 1; r < rows; ++r) {
        alloc_permutation_arrays(start + r, columns);
        // The unchanged base is in rising order, so matrix_row_accepted would take it and the
        // first arrangement needs no test.
        build_permutation(start + r, base);
    }
    const int level_was = curse_recs_level;
    for (;;) {
        for (int r = 0; r < rows; ++r) {
            // Each cell from `first` on holds the number of the cell where its row begins, so the
            // rows need not be adjacent.
            int row = static_cast<int>(cell_as_number(first + r));
            for (int j = 0; j < columns; ++j) {
                int value = j;
                if (r > 0) {
                    int e = curse_recs_perm[start + r][j];
                    value = e <= allowed[r] ? e - 1 : -1;
                }
                store_cell_value(row + j, value);
            }
        }
        // Each row has an iterator level of its own, so the body runs at the level of the last
        // row. A "combine" inside it takes its start from curse_recs_level; the old value is put
        // back afterwards.
        curse_recs_level = start + rows - 1;
        run_combination_body();
        curse_recs_level = level_was;
        if (gkeep_reconstructing != 1) break;
        int r = rows - 1;
        for (; r >= 1; --r) {
            if (next_matrix_row(start + r, allowed[r], base)) break;
            // This row has run out, so it returns to its first arrangement and the row above it
            // moves on.
            for (int i = 0; i <= columns; ++i) curse_recs_poly[start + r][i] = 0;
            build_permutation(start + r, base);
        }
        // No row from 1 up could move on, so all arrangements have been given.
        if (r < 1) break;
    }
}

}  // namespace

// combine = [R] ;   combine X min[/max] var ... endcomb   combine X * var ... endcomb
// combine L ^(N0, N1, ... ) var ... endcomb
void cmd_combine() {
    macro_command_entry("combine");
    int c = peek_nonblank();
    if (c == '=') {
        gtch();
        set_iterator_level_limit("combinations");
        return;
    }
    const int x = integral_value(read_macro_value());
    const int start = curse_recs_level;
    enum { combination, permutation, matrix } form = combination;
    char* mark = nullptr;
    int least = 0, most = 0, rows = 1, columns = 0;
    int32_t* allowed = nullptr;
    c = peek_nonblank();
    if (c == '^') {
        gtch();
        form = matrix;
        rows = x;
        // Tested before any level is begun, since a matrix takes one level per row from start on.
        if (start + rows > max_curse_recs_level)
            error_printf("Cannot do matrices of %ix%i with maximum recursion level %i.\nChange "
                         "maximum recursion with \"combine=%i;\"\n",
                         rows, rows, max_curse_recs_level, start + rows);
        if (rows >= 1) mark = begin_iterator_levels(rows);
        if (read_nonblank() != '(') error_exit("Expected number of cells to set, in parentheses");
        if (rows < 1) error_exit("Expected as many dimensions as num. elements minus 1");
        allowed = reinterpret_cast<int32_t*>(
            macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(rows))));
        for (int r = 0; r < rows; ++r) {
            if (r > 0 && read_nonblank() != ',') error_exit("Separate values with commas");
            // Catches a missing number before the value reader can take the comma or parenthesis
            // for part of an expression.
            if (peek_nonblank() == ')' || peek_nonblank() == ',')
                error_exit("Expected as many dimensions as num. elements minus 1");
            int value = integral_value(read_macro_value());
            if (value < 0) error_exit("Expected as many dimensions as num. elements minus 1");
            allowed[r] = value;
        }
        if (read_nonblank() != ')') error_exit("Expected closing parenthesis");
        // The first number sets the length of all rows; the later ones say how many cells of their
        // row get an element, the others getting -1.
        columns = allowed[0];
        macro_heap_alloc(
            static_cast<unsigned>(sizeof(int32_t*) * static_cast<size_t>(std::max(columns, rows))));
    } else if (c == '*') {
        gtch();
        form = permutation;
    } else {
        least = integral_value(read_macro_value());
        most = least;
        if (peek_nonblank() == '/') {
            gtch();
            most = integral_value(read_macro_value());
        }
        // The limits may come in either order, and empty sets are not produced: 5/2 becomes 2 to
        // 5, 0/3 becomes 1 to 3, and 0 alone becomes 1.
        if (most < least) std::swap(least, most);
        least = std::max(least, 1);
        most = std::max(most, least);
    }
    if (form != combination && peek_nonblank() == '/')
        error_exit("Unexpected symbol in options for \"combine\"");
    if (form != matrix) mark = begin_iterator_level();
    read_iterator_target();
    if (form == matrix)
        check_two_dim_array(rows, columns, COMBINE_ARRAY_TEXT);
    else
        prepare_value_array(std::max(form == permutation ? x : most, 0), COMBINE_ARRAY_TEXT);
    const int first = shifted_liststart;
    // The two permutation forms need one entry more than their elements, for the closing 0 that
    // build_permutation copies along. The size is raised to at least 1 below, as x can be zero or
    // negative.
    int list_size = form == combination ? most : (form == permutation ? x : columns) + 1;
    int32_t* list = reinterpret_cast<int32_t*>(macro_heap_alloc(
        static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(std::max(list_size, 1)))));
    static const body_opening_rec opening[] = {
        {"combine",
         [](int k) { check_body_nesting(k, "Cannot nest \"combine\" (change mxproc)"); }}};
    char* body = capture_level_body(3, "endcomb", opening, 1);
    // The rows of a matrix share one body and one target; the other forms have rows = 1 and fill
    // just the start level.
    for (int r = 0; r < rows; ++r) {
        cursinsts[start + r] = body;
        curse_recs_varstart[start + r] = first;
    }
    // Set before the first run because the generators test it after each body; once it is 0 they
    // stop.
    gkeep_reconstructing = 1;
    switch (form) {
    case combination:
        combinations(first, x, least, most, list);
        break;
    case permutation:
        permutations(start, first, x, list);
        break;
    case matrix:
        matrix_arrangements(start, rows, columns, allowed, first, list);
        break;
    }
    // Reached also when no body was run, as with fewer elements than the least size, so the level
    // begun above is closed in that case too.
    end_iterator_level(start, mark);
}

}  // namespace zem
