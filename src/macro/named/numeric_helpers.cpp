// Small routines shared by the named expressions and the script functions: substring search,
// tree counts, standard deviation, folding user arrays, wide random draws and block ends.
#include "macro/named/numeric_helpers.h"

#include <cmath>
#include <cstring>

#include "data/data.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"

namespace zem {

double mimame = 0;
int numcalcvals = 0;

int find_substring(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (lb == 0 || lb > la) return 0;
    const char* p = std::strstr(a, b);
    return p ? static_cast<int>(p - a + lb) : 0;
}

double num_unrooted_trees(int n) {
    double r = 1.0;
    for (int k = 3; k <= 2 * n - 5; k += 2) r *= k;
    return r;
}

double stddev_of_values(const double* x, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += x[i];
    double mean = sum / n, sq = 0;
    for (int i = 0; i < n; ++i) sq += (x[i] - mean) * (x[i] - mean);
    return std::sqrt(sq / (n - 1));
}

// The depth of the fold in the dimensions of its array (kept apart from the list target's).
static int fold_depth = 0;

double fold_array_values(int v, int s, char mode, int nested, int k, int count) {
    if (!nested) {
        mimame = mode == 'i' ? 1e201 : mode == 'a' ? -1e201 : 0;
        numcalcvals = 0;
        fold_depth = 0;
    }
    // A variable without dimension records is a row of the cells asked for.
    int dims = var_dims(v);
    long long e = dims ? var_dim_size(v, fold_depth) : (count < 0 ? k + 1 : static_cast<long long>(k) + count);
    if (k < e && count != 0) {
        for (long long i = k;;) {
            ++fold_depth;
            if (s + i >= Maxvars) {
                // a range past the last variable: nothing more to fold
                --fold_depth;
                break;
            }
            if (fold_depth < dims) {
                // a sub-array whose pointer cell was overwritten with a bad number is skipped
                long long sub = cell_as_number(static_cast<int>(s + i));
                if (sub >= 0 && sub < Maxvars) fold_array_values(v, static_cast<int>(sub), mode, 1, 0, -1);
            } else {
                double x = cell_value(static_cast<int>(s + i));
                if (mode == 'i') {
                    if (mimame > x) mimame = x;
                } else if (mode == 'a') {
                    if (x > mimame) mimame = x;
                } else {
                    mimame += x;
                    ++numcalcvals;
                }
            }
            --fold_depth;
            ++i;
            if (i >= e || i == static_cast<long long>(k) + count) break;
        }
    }
    if (!nested && mode == 'e') mimame /= numcalcvals;
    return mimame;
}

int64_t macro_random_below(uint64_t n) {
    if (n <= 32766) return macro_random() % static_cast<int64_t>(n);
    uint64_t c = (n + 16382) / 16383, s = n / c, b = n / s, t = n % b;
    uint64_t q;
    if (t == 0) {
        q = static_cast<uint64_t>(macro_random()) % b;
        return static_cast<int64_t>(s * q + static_cast<uint64_t>(macro_random()) % s);
    }
    if (t < s / 2) {
        q = static_cast<uint64_t>(macro_random()) % b;
        uint64_t span = q == b - 1 ? s + t : s;
        return static_cast<int64_t>(s * q + static_cast<uint64_t>(macro_random()) % span);
    }
    q = static_cast<uint64_t>(macro_random()) % (b + 1);
    uint64_t span = q == b ? t : s;
    return static_cast<int64_t>(s * q + static_cast<uint64_t>(macro_random()) % span);
}

int first_character_of_block(int b) {
    if (nc <= 0 || !charcodes || b <= static_cast<int>(charcodes[0].block)) return 0;
    for (int c = 1; c < nc; ++c)
        if (static_cast<int>(charcodes[c].block) >= b) return c;
    return nc;
}

int last_character_of_block(int b) {
    if (nc <= 1 || !charcodes) return 0;
    if (static_cast<int>(charcodes[nc - 1].block) <= b) return nc - 1;
    for (int c = nc - 2; c >= 1; --c)
        if (static_cast<int>(charcodes[c].block) <= b) return c;
    return 0;
}

// The sets of ambiguous homology in use.
int ambaln_base_count() {
    int n = 0;
    for (int r = 0; r < ambalnbassiz; ++r)
        if (ambalnbase[r].state) ++n;
    return n;
}

}  // namespace zem

#include "interp/arena.h"

namespace zem {

low_scratch_mark::~low_scratch_mark() {
    if (first) ram_release_low(first);
}

}  // namespace zem
