// Triplet distances between trees rooted on the same terminal: for every three other taxa,
// whether each tree resolves them and how. Per first taxon its path is stamped once in each
// tree and every later taxon climbs only until it meets a stamped node; stamps are generation
// numbers, so no node array is cleared between taxa. Scratch from the arena.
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

namespace {

// One tree of a triplet comparison. For the first taxon of the triplets in course its path
// to the root is stamped with the generation, each node with its depth; every later taxon
// climbs to the first node of that path (its join) or to a node whose join is already known
// for this generation, and keeps the join's depth and the child of the join it hangs from.
// A third taxon then stands to every pair by these two numbers alone: joining the
// first taxon's path below the pair's join, beside the first taxon; above it, beside neither
// (the pair is sister); at the same join, beside the second taxon when it hangs from the same
// child, else the triplet is unresolved.
struct trip_joins {
    const int32_t* anc;
    int32_t* on_path;  // generation stamp: the node lies on the first taxon's path
    int32_t* known;    // generation stamp: the node's join is known
    int32_t* depth;    // path nodes: depth from the root
    int32_t* jdepth;   // known nodes: depth of their join
    int32_t* jsub;     // known nodes: the child of their join above them
    int32_t* dep;      // per position of the taxa list: depth of the join
    int32_t* sub;      // per position: the child of the join it hangs from
    int32_t* climb;    // scratch of one climb
};

trip_joins trip_joins_for(const int32_t* tree, uint64_t nodes, uint64_t taxa) {
    return {tree,
            ram_low_array_zero<int32_t>(nodes),
            ram_low_array_zero<int32_t>(nodes),
            ram_low_array<int32_t>(nodes),
            ram_low_array<int32_t>(nodes),
            ram_low_array<int32_t>(nodes),
            ram_low_array<int32_t>(taxa),
            ram_low_array<int32_t>(taxa),
            ram_low_array<int32_t>(nodes)};
}

// The joins of the taxa at positions first + 1 .. n - 1 for the first taxon's path.
void trip_joins_fill(trip_joins& t, const int32_t* taxa, int first, int n, int32_t gen) {
    const int32_t* anc = t.anc;
    int len = 0;
    for (int x = anc[taxa[first]];; x = anc[x]) {
        t.climb[len++] = x;
        if (x == nt) break;
    }
    for (int k = 0; k < len; ++k) {
        int v = t.climb[k];
        t.on_path[v] = gen;
        t.depth[v] = len - 1 - k;
    }
    for (int k = first + 1; k < n; ++k) {
        int below = taxa[k], count = 0, jd, js;
        for (;;) {
            int up = anc[below];
            if (t.on_path[up] == gen) {
                jd = t.depth[up];
                js = below;
                break;
            }
            if (t.known[up] == gen) {
                jd = t.jdepth[up];
                js = t.jsub[up];
                break;
            }
            t.climb[count++] = up;
            below = up;
        }
        for (int c = 0; c < count; ++c) {
            int v = t.climb[c];
            t.known[v] = gen;
            t.jdepth[v] = jd;
            t.jsub[v] = js;
        }
        t.dep[k] = jd;
        t.sub[k] = js;
    }
}

struct trip_row_counts {
    int32_t open_one, both, unlike;
};

// The third taxa of one pair, in both trees: resolved in one tree only, in both, and in both
// but differently. Each tree gives exactly one of beside the first taxon (joins deeper),
// above the pair (joins higher), beside the second (same join and child) or open, here as
// flags, so that the loop has no branch and the compiler can run it over whole vectors.
__attribute__((optimize("tree-vectorize"))) trip_row_counts
trip_count_row(const int32_t* __restrict da, const int32_t* __restrict sa,
               const int32_t* __restrict db, const int32_t* __restrict sb, int count, int32_t dba,
               int32_t sba, int32_t dbb, int32_t sbb) {
    int32_t open_one = 0, both = 0, unlike = 0;
    for (int k = 0; k < count; ++k) {
        int32_t ga = da[k] > dba, la = da[k] < dba, ea = (da[k] == dba) & (sa[k] == sba);
        int32_t gb = db[k] > dbb, lb = db[k] < dbb, eb = (db[k] == dbb) & (sb[k] == sbb);
        int32_t ra = ga | la | ea, rb = gb | lb | eb;
        open_one += ra ^ rb;
        both += ra & rb;
        unlike += ra & rb & ((ga ^ gb) | (la ^ lb) | (ea ^ eb));
    }
    return {open_one, both, unlike};
}

}  // namespace

double triplet_pair(const int32_t* a, const int32_t* b) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz) + 1, taxa_room = static_cast<uint64_t>(nt) + 1;
    trip_joins ta = trip_joins_for(a, z, taxa_room);
    trip_joins tb = trip_joins_for(b, z, taxa_room);
    int32_t* taxa = ram_low_array<int32_t>(taxa_room);
    int n = 0;
    for (int t = 0; t < nt; ++t)
        if (a[t] != 0 && t != outtax) taxa[n++] = t;
    int64_t compared = 0, wrong = 0, resolved = 0;
    int64_t differ = abstripdis == 3 ? 1 : 2;
    int32_t gen = 0;
    for (int i = 0; i + 2 < n; ++i) {
        // Generations only grow; the stamps start at 0, below the first one.
        ++gen;
        trip_joins_fill(ta, taxa, i, n, gen);
        trip_joins_fill(tb, taxa, i, n, gen);
        for (int j = i + 1; j + 1 < n; ++j) {
            const int32_t dba = ta.dep[j], sba = ta.sub[j], dbb = tb.dep[j], sbb = tb.sub[j];
            trip_row_counts counts = trip_count_row(ta.dep + j + 1, ta.sub + j + 1, tb.dep + j + 1,
                                                    tb.sub + j + 1, n - 1 - j, dba, sba, dbb, sbb);
            int32_t open_one = counts.open_one, both = counts.both, unlike = counts.unlike;
            compared += 2 * static_cast<int64_t>(n - 1 - j);
            resolved += open_one + 2 * static_cast<int64_t>(both);
            wrong += open_one + differ * unlike;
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
