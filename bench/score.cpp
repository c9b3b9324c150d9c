// Times the scores of one tree on the bundled 500-taxon matrix: full optimization on the
// unpacked data against the packed engine's tree_score (mode 1), the same random binary tree
// scored many times each; prints the median wall microseconds per score, the mean CPU
// microseconds (user + system) per score, scores per CPU second, and the arena the packed
// data take. Not a test: CI never runs it (target bench_score, built only when asked for).
// Usage: bench_score [matrix (examples/zilla.dat)] [newick file to write the tree to]
#include "bench_support.h"
#include "../tests/unit/random_tree.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

// A random binary tree of all taxa (all active, taxon 0 the outgroup), as the tests draw it.
std::vector<int32_t> random_tree(unsigned seed) {
    std::mt19937 rng(seed);
    return test::random_binary_tree(rng);
}

void newick(const std::vector<int32_t>& t, int v, const std::vector<std::vector<int>>& kids,
            std::string& out) {
    if (v < nt) {
        out += taxname[v];
        return;
    }
    out += '(';
    for (size_t i = 0; i < kids[v].size(); ++i) {
        if (i) out += ',';
        newick(t, kids[v][i], kids, out);
    }
    out += ')';
}

void write_newick(const std::vector<int32_t>& t, const char* path) {
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodz));
    for (int v = 0; v < t[nt]; ++v)
        if (v != nt) kids[t[v]].push_back(v);
    std::string out;
    newick(t, nt, kids, out);
    std::ofstream(path) << out << ";\n";
}

// The time `reps` calls of f take: the median wall microseconds of one call, and the mean CPU
// microseconds per call over all of them.
struct call_time {
    double wall_us;
    double cpu_us;
};
template <class F> call_time time_calls(int reps, F f) {
    std::vector<double> us;
    us.reserve(static_cast<size_t>(reps));
    const double cpu0 = bench::cpu_seconds();
    for (int i = 0; i < reps; ++i) {
        const double a = bench::wall_seconds();
        f();
        us.push_back((bench::wall_seconds() - a) * 1e6);
    }
    const double cpu_us = (bench::cpu_seconds() - cpu0) * 1e6 / reps;
    std::nth_element(us.begin(), us.begin() + reps / 2, us.end());
    return {us[static_cast<size_t>(reps / 2)], cpu_us};
}

void print_time(const char* what, const call_time& t, int reps) {
    std::printf("%s %.1f us per tree (median of %d), CPU %.1f us per tree, %.0f trees per CPU "
                "second\n",
                what, t.wall_us, reps, t.cpu_us, t.cpu_us > 0 ? 1e6 / t.cpu_us : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    if (!bench::start_with_matrix("bench_score", matrix, 200)) return 1;
    std::vector<int32_t> tree = random_tree(1);
    if (argc > 2) write_newick(tree, argv[2]);

    prepare_optimization();
    double full = 0;
    const call_time full_t = time_calls(50, [&] { full = full_tree_score(tree.data()); });

    ram_unlock(&opttag);
    char* before = ram_low_mark();
    pack_data(0, 1);
    ram_lock(&schtag);
    const double packed_mb = (ram_low_mark() - before) / 1048576.0;
    std::vector<int32_t> p = tree;
    pack_one_tree(p.data());
    double packed = 0;
    const call_time packed_t = time_calls(5000, [&] { packed = tree_score(p.data(), 1); });

    std::printf("matrix %s: %d taxa, %d characters; %d packed words per node (%d 2-bit, %d "
                "4-bit, %d 8-bit)\n",
                matrix, nt, nc, char_cells, nc2cells, nc4cells, nc8cells);
    std::printf("packed data and search buffers: %.1f MB of the arena (arena in use %.1f MB)\n",
                packed_mb, ram_in_use() / 1048576.0);
    std::printf("score of the tree: full optimization %.0f, packed %.0f%s\n", full, packed,
                full == packed ? "" : "  (DIFFER)");
    print_time("full optimization (full_tree_score):", full_t, 50);
    print_time("packed score (tree_score mode 1):   ", packed_t, 5000);
    return full == packed ? 0 : 2;
}
