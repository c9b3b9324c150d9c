// Triplet distances between trees rooted on the same terminal: for every three other taxa,
// whether each tree resolves them and how. Per pair of taxa the two paths are stamped once in
// each tree, and every third taxon climbs only until it meets a stamped node; stamps are
// generation numbers, so no node array is cleared between pairs. Scratch from the arena.
#include "consensus/tree_compare.h"
#include "consensus/triplet_tables.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

int abstripdis = 0;
int outtax = 0;

int triplet_check(int i, int j) {
    const int32_t* a = mem_tree[i];
    const int32_t* b = mem_tree[j];
    for (int t = 0; t < nt; ++t)
        if ((a[t] != 0) != (b[t] != 0))
            error_printf("Triplet distances need identical taxon sets (trees %i-%i)", i, j);
    for (int t = 0; t < nt; ++t) {
        if (a[t] != nt) continue;
        if (b[t] != nt)
            error_printf("For triplet distances, trees (%i-%i) must be rooted identically", i, j);
        return t;
    }
    error_printf("For triplet distances, trees (%i-%i) must be rooted on a terminal taxon", i, j);
}

double triplet_pair(const int32_t* a, const int32_t* b) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz) + 1;
    triplet_walker ta{a, ram_low_array_ff<int32_t>(z), ram_low_array<int32_t>(z), nt, nt};
    triplet_walker tb{b, ram_low_array_ff<int32_t>(z), ram_low_array<int32_t>(z), nt, nt};
    triplet_walker both[2] = {ta, tb};
    int32_t* taxa = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    int n = 0;
    for (int t = 0; t < nt; ++t)
        if (a[t] != 0 && t != outtax) taxa[n++] = t;
    int64_t compared = 0, wrong = 0, resolved = 0;
    int64_t differ = abstripdis == 3 ? 1 : 2;
    int32_t base = 1499999999;
    for (int i = 0; i + 2 < n; ++i) {
        int x = taxa[i];
        for (int j = i + 1; j + 1 < n; ++j) {
            int y = taxa[j];
            base = next_triplet_base(base, nt, both, 2, static_cast<int>(z));
            both[0].stamp_pair(x, y, base);
            both[1].stamp_pair(x, y, base);
            for (int k = j + 1; k < n; ++k) {
                int w = taxa[k];
                int32_t p = both[0].place(x, y, w, base);
                int32_t q = both[1].place(x, y, w, base);
                compared += 2;
                if (p == TRIP_OPEN && q == TRIP_OPEN) continue;
                if (p == TRIP_OPEN || q == TRIP_OPEN) {
                    ++resolved;
                    ++wrong;
                } else {
                    resolved += 2;
                    if (p != q) wrong += differ;
                }
            }
        }
    }
    ram_release_low(mark);
    if (abstripdis == 0) return resolved ? static_cast<double>(wrong) / resolved : -1.0;
    if (abstripdis == 1) return compared ? static_cast<double>(wrong) / compared : -1.0;
    return static_cast<double>(wrong);
}

double tripdist_report(int show) {
    require_trees();
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* first = ram_low_array<int8_t>(un);
    int8_t* second = ram_low_array_zero<int8_t>(un);
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(first), 0, n, "tree", nullptr))
        std::memset(first, 1, un);
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(second), 0, n, "tree", nullptr);
    } else {
        std::memset(second, 1, un);
    }
    double* row = ram_low_array<double>(un + 1);
    int32_t* ints = ram_low_array<int32_t>(un + 1);
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += first[i] >= 1;
        sizes[1] += second[i] >= 1;
    }
    int total = sizes[0] * sizes[1], done = 0;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        if (first[i] < 1) continue;
        for (int j = 0; j < n; ++j) {
            row[j] = -1.0;
            if (j == i || second[j] < 1) continue;
            outtax = triplet_check(i, j);
            report_progress(done++, total, "Triplet distances");
            row[j] = triplet_pair(mem_tree[i], mem_tree[j]);
            if (row[j] > largest) largest = row[j];
        }
        if (!show) continue;
        clear_progress_line();
        int was = breakable;
        breakable = 0;
        if (abstripdis < 2) {
            std::snprintf(tabletitle, sizeof tabletitle, "Triplet distances to tree %i:", i);
            printable_floats(0, n, row);
        } else {
            for (int j = 0; j < n; ++j) ints[j] = static_cast<int32_t>(row[j]);
            std::snprintf(tabletitle, sizeof tabletitle,
                          abstripdis == 2 ? "False triplets, between tree %i:"
                                          : "Differently resolved triplets, relative to tree %i:",
                          i);
            printable(0, n, ints);
        }
        breakable = was;
        print_strings("\n");
    }
    clear_progress_line();
    ram_release_low(mark);
    return largest;
}

}  // namespace zem
