// Generation of every rooted tree shape ("alltrees *"). The shapes of m = nt - 1 leaves come in
// a fixed order; a subtree of n leaves at positions p .. p+n-1 with root R uses the internal
// nodes R .. R+n-2, its first part the nodes from R+1 and its second part those from R+a, so
// the shape in any slot can be written directly from its index.
#include "taxonomy/tree_shapes.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstring>
#include <vector>

namespace zem {

int mynt = 0;
// The last percentage shown: kept for the life of the program, so a later run shows progress
// only once it passes what an earlier run reached.
double prevprop = 0;

namespace {

constexpr int MAX_SHAPE_TAXA = 29;

int32_t shape_count_table[MAX_SHAPE_TAXA + 1];

// The shape of index idx (in the fixed order) of n leaves at positions p.. with root R.
void write_indexed_shape(int32_t* tree, int n, int p, int R, int64_t idx) {
    if (n == 1) return;
    if (n == 2) {
        tree[p] = tree[p + 1] = R;
        return;
    }
    if (n == 3) {
        tree[p] = R;
        tree[R + 1] = R;
        tree[p + 1] = tree[p + 2] = R + 1;
        return;
    }
    for (int a = 1; a <= n / 2; ++a) {
        int b = n - a;
        int64_t A = count_tree_shapes(a), B = count_tree_shapes(b);
        bool even = a == b && A > 1;
        int64_t k = even ? A * (A + 1) / 2 : A * B;
        if (idx >= k) {
            idx -= k;
            continue;
        }
        int64_t first, second;
        if (!even) {
            second = idx / A;
            first = idx % A;
        } else {
            // Sub-run i holds the pairs (first j, second i) for j from i to A - 1.
            second = 0;
            while (idx >= A - second) idx -= A - second++;
            first = second + idx;
        }
        if (a == 1)
            tree[p] = R;
        else
            tree[R + 1] = R;
        tree[R + a] = R;
        write_indexed_shape(tree, a, p, R + 1, first);
        write_indexed_shape(tree, b, p + a, R + a, second);
        return;
    }
}

// A shape of m leaves becomes a tree of all taxa: shape leaf 0 is taxon nt - 1, the other
// leaves keep their numbers, and taxon 0 is the sister of the whole shape.
void shape_to_tree(int32_t* tree, int32_t* scratch) {
    int m = mynt;
    for (int k = 0; k <= 2 * m - 2; ++k) scratch[k < m ? k : k + 1] = tree[k] + 1;
    scratch[nt - 1] = scratch[0];
    for (int k = 1; k < nodz - 1; ++k)
        if (k != nt && scratch[k] == nt) scratch[k] = nodz - 1;
    scratch[0] = nt;
    scratch[nodz - 1] = nt;
    scratch[nt] = nodz;
    std::memcpy(tree, scratch, sizeof(int32_t) * static_cast<size_t>(nodz));
    canonical_renumber(tree);
}

}  // namespace

int32_t count_tree_shapes(int n) {
    if (n <= 3) return 1;
    if (n <= MAX_SHAPE_TAXA && shape_count_table[n]) return shape_count_table[n];
    int32_t total = 0;
    for (int a = 1; a <= n / 2; ++a) {
        int b = n - a;
        int32_t A = count_tree_shapes(a), B = count_tree_shapes(b);
        total += a != b ? A * B : A * (A + 1) / 2;
    }
    if (n <= MAX_SHAPE_TAXA) shape_count_table[n] = total;
    return total;
}

void tree_shapes_generate() {
    if (nt > MAX_SHAPE_TAXA) error_exit("Sorry, max. number of taxa is 29!");
    if (nt < 3) error_exit("Tree shapes need 3 taxa or more");
    trees_in_mem = 0;
    mynt = nt - 1;
    char* mark = ram_low_mark();
    int32_t* scratch = ram_low_array_zero<int32_t>(static_cast<uint64_t>(2 * nt));
    int64_t shapes = count_tree_shapes(mynt);
    int stored = static_cast<int>(shapes < maxtrees ? shapes : maxtrees);
    const int total = maxtrees;
    for (int s = 0; s < stored; ++s) {
        // Long runs (over 13 taxa) show how much of the buffer is filled, and can be stopped.
        if (mynt > 12) {
            const double done = static_cast<double>(s) / total * 100;
            if (static_cast<int>(done) > static_cast<int>(prevprop)) {
                prevprop = done;
                report_progress(static_cast<int>(done), 100, "Generating");
            }
        }
        write_indexed_shape(mem_tree[s], mynt, 0, mynt, s);
        shape_to_tree(mem_tree[s], scratch);
        trees_in_mem = s + 1;  // a stop keeps the shapes made so far, each complete
    }
    trees_in_mem = stored;
    clear_progress_line();
    ram_release_low(mark);
    std::snprintf(aprinbuf, sizeof aprinbuf, "Generated %i tree-shapes", trees_in_mem);
    print_strings(aprinbuf);
    if (trees_in_mem == maxtrees) print_strings(" (filled tree buffer)");
    print_newline();
}

}  // namespace zem
