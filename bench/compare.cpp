// Times the tree comparisons of "tcomp" on 100 Wagner trees of the bundled 500-taxon matrix
// ("mult=wagner", seed 1): Robinson-Foulds over all ordered pairs, the triplets of one
// reference against the 99 others and the clustering information distance over 20 trees;
// prints wall and CPU seconds per pair. Not a test: CI never runs it (target bench_compare,
// built only when asked for).
// Usage: bench_compare [matrix (examples/zilla.dat)] [file to write the trees to, Newick]
#include "bench_support.h"
#include "data/data.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

void write_trees(const char* path) {
    std::ofstream file(path);
    for (int i = 0; i < trees_in_mem; ++i) file << bench::newick_of(mem_tree[i]) << "\n";
}

// Runs one "tcomp" form and prints its time per pair.
bool timed(const char* what, const std::string& command, int pairs) {
    double c0 = bench::cpu_seconds();
    auto w0 = std::chrono::steady_clock::now();
    bool ok = bench::run(command);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    double cpu = bench::cpu_seconds() - c0;
    std::printf("%-44s %5d pairs: %8.3f s wall, %8.3f s CPU; %.6f s wall, %.6f s CPU per pair%s\n",
                what, pairs, wall, cpu, wall / pairs, cpu / pairs, ok ? "" : "  (FAILED)");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    if (!bench::start_with_matrix("bench_compare", matrix, 400)) return 1;
    double c0 = bench::cpu_seconds();
    auto w0 = std::chrono::steady_clock::now();
    if (!bench::run("rseed 1; hold 100; mult=wagner replications 100 keepall;") ||
        trees_in_mem != 100) {
        std::fprintf(stderr, "bench_compare: \"mult=wagner\" did not give 100 trees\n");
        return 1;
    }
    // As the command loop does after every command: the trees back in the data's numbering.
    end_search();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    std::printf("100 Wagner trees of %s (%d taxa), seed 1: %.2f s wall, %.2f s CPU\n", matrix, nt,
                wall, bench::cpu_seconds() - c0);
    if (argc > 2) write_trees(argv[2]);
    bool ok = timed("tcomp< (Robinson-Foulds, all ordered pairs)", "tcomp <;", 100 * 99);
    ok = timed("tcomp( 0/1.99 (triplets, one reference)", "tcomp ( 0 / 1.99;", 99) && ok;
    ok = timed("tcomp@ 0.19/0.19 (clustering information)", "tcomp @ 0.19 / 0.19;", 20 * 19) && ok;
    return ok ? 0 : 2;
}
