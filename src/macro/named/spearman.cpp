// The Spearman rank correlation of two user arrays on dense ranks, and the permutation test
// that gives the proportion of shuffles of the second array at least as extreme.
#include "macro/named/spearman.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "consensus/group_compat.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/array_ops.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/numeric_helpers.h"
#include "trees/random_order.h"

namespace zem {

// Turns values into dense ranks and, on these, computes a rank correlation or a permutation
// proportion. Ranking overwrites its input with ranks from 0, ties sharing one: 5, 2, 5, 9 become
// 1, 0, 1, 2. The index array is scratch for the sorted order, so each cell is read before its
// rank replaces it. The correlation parses its arguments, ranks copies of both arrays, and for a
// test reshuffles and reranks the second. The result is also left in last_correl_r, which serves
// as the threshold during the test.
void dense_rank_in_place(double* x, int* index, int n) {
    for (int i = 0; i < n; ++i) index[i] = i;
    // values that are not numbers go last (each its own rank), so the order stays strict
    std::sort(index, index + n, [x](int a, int b) {
        if (std::isnan(x[a])) return false;
        return std::isnan(x[b]) || x[a] < x[b];
    });
    double rank = 0, current = n ? x[index[0]] : 0;
    for (int i = 0; i < n; ++i) {
        double v = x[index[i]];
        if (v != current) {
            rank += 1;
            current = v;
        }
        x[index[i]] = rank;
    }
}

static int spearman_count_arg(const char* what) {
    int for_dollars = is_for_dollars;
    double v = read_macro_value();
    int k = integral_value(v);
    // Zero passes: as a number of values it is stopped by the caller's minimum of 2, and as a
    // number of permutations it gives (0 + 1) / (0 + 1) = 1.
    if (k < 0 || (for_dollars && k == -1)) error_exit("Cannot regress a negative number of", what);
    return k;
}

// The sum is left undivided. The means come in as arguments because shuffling does not change
// them, so they are computed once.
static double spearman_sum(const double* x, const double* y, int n, double mx, double my) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += (x[i] - mx) * (y[i] - my);
    return sum;
}

// Reads two arrays, then an optional count of values, then an optional mode sign with a number of
// permutations. Without a sign the correlation is returned, with one the proportion.
double spearman_correlation() {
    if (read_nonblank() != '[') error_exit("Expected variables to correlate, in brackets");
    int a, b, k;
    read_xy_arrays(&a, &b, &k);
    if (b < 0) error_exit("Must give two variables to regress");
    int n = k;
    int c = peek_nonblank();
    // Anything but a closing bracket or a mode sign is taken as the start of the count, so the
    // count must precede the sign.
    if (c != ']' && c != '*' && c != '>' && c != '<') {
        n = spearman_count_arg("values");
        if (n > k) error_printf("Cannot regress %i values (only %i available in the arrays)", n, k);
    }
    // Two values at least keep the divisor n - 1 above zero.
    if (n < 2) error_exit("Spearman correlation must be done for 2 or more values!");
    char mode = 0;
    int perms = 0;
    c = peek_nonblank();
    if (c == '*' || c == '>' || c == '<') {
        mode = static_cast<char>(gtch());
        perms = spearman_count_arg("permutations");
    }
    if (read_nonblank() != ']') error_exit("Expected closing bracket");
    if (macroreport) {
        print_strings("Correlation of ");
        print_regression_operand(a, "%s and ", "variable %i and ");
        print_regression_operand(b, "%s", "variable %i");
        if (n != k) {
            char text[100];
            std::snprintf(text, sizeof text, ", using %i of %i values", n, k);
            print_strings(text);
        }
        print_strings("\n");
    }
    low_scratch_mark mark;
    double* x = ram_low_array<double>(static_cast<uint64_t>(n));
    mark.keep(x);
    double* y = ram_low_array<double>(static_cast<uint64_t>(n));
    double* yy = ram_low_array<double>(static_cast<uint64_t>(n));
    int* order = ram_low_array<int>(static_cast<uint64_t>(n));
    int* index = ram_low_array<int>(static_cast<uint64_t>(n));
    // The ranks overwrite these copies, so the user's arrays stay as they were.
    for (int i = 0; i < n; ++i) {
        x[i] = cell_value(a + i);
        y[i] = cell_value(b + i);
    }
    dense_rank_in_place(x, index, n);
    dense_rank_in_place(y, index, n);
    // Deviations and means of the ranks hold for every shuffle, since reordering the values yields
    // the same set of ranks.
    double sx = stddev_of_values(x, n), sy = stddev_of_values(y, n);
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    // For ranks 0, 1, 2 and 0, 2, 1 both means are 1 and the sum is 1, which n - 1 makes 0.5
    // before the deviations divide it.
    double r = spearman_sum(x, y, n, mx, my) / (n - 1) / (sx * sy);
    last_correl_r = r;
    if (!mode) return r;
    // The two-sided test compares magnitudes, so -0.4 becomes a threshold of 0.4.
    if (mode == '*' && r < 0) last_correl_r = -r;
    seed_random();
    long long hits = 0;
    for (int p = 0; p < perms; ++p) {
        report_progress(p, perms, "Permuting");
        // By now y holds ranks, so the raw values are fetched again and each shuffle starts from
        // the original order.
        for (int i = 0; i < n; ++i) yy[i] = cell_value(b + i);
        // The user's seed setting is replaced only during the shuffle and put back each round.
        int saved_ranseed = ranseed;
        ranseed = -1;
        random_order_masked(n, order, -1, nullptr);
        ranseed = saved_ranseed;
        for (int i = 0; i < n; ++i) y[i] = yy[order[i]];
        dense_rank_in_place(y, index, n);
        double rp = spearman_sum(x, y, n, mx, my) / (n - 1) / (sx * sy);
        // Ties with the observed value count as hits. The threshold must stay untouched until the
        // loop ends.
        if ((mode == '>' && rp >= last_correl_r) || (mode == '<' && rp <= last_correl_r) ||
            (mode == '*' && std::fabs(rp) >= last_correl_r))
            ++hits;
    }
    clear_progress_line();
    // The observed order counts as one arrangement, so the proportion is never 0: 49 hits in 999
    // permutations give 50 / 1000 = 0.05.
    last_correl_r = static_cast<double>(hits + 1) / (perms + 1);
    return last_correl_r;
}

}  // namespace zem
