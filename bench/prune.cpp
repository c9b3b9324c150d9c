// Times the pruning commands on 20 Wagner trees of the 60-taxon Zilla slice of the tests
// ("hold 100; mult=wagner replications 20 keepall", seed 1): "prunnelsen" (pruned strict
// consensus), "prunnelsen !" (approximate agreement subtree) and "prunnelsen +" (exact
// agreement subtree) on all 20 trees, and "prunnelsen +" on the first two alone: the best
// wall and CPU time (getrusage, user plus system) of a few runs, and the agreement subtree
// sizes. Not a test: CI never runs it (target bench_prune, built only when asked for).
// Usage: bench_prune [matrix (tests/data/minmax_zilla_slice.dat)] [file for the two trees]
//                    [runs (20)]
#include "bench_support.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

namespace {

struct timing {
    double wall = 1e300, cpu = 1e300;
};

// The best of `runs` runs of the commands.
timing measure(int runs, const std::string& commands) {
    timing t;
    for (int r = 0; r < runs; ++r) {
        double c0 = bench::cpu_seconds();
        auto w0 = std::chrono::steady_clock::now();
        if (!bench::run(commands)) {
            std::fprintf(stderr, "bench_prune: \"%s\" failed\n", commands.c_str());
            std::exit(1);
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        double cpu = bench::cpu_seconds() - c0;
        if (wall < t.wall) t.wall = wall;
        if (cpu < t.cpu) t.cpu = cpu;
    }
    return t;
}

// Taxa of the agreement subtree the command stores, the buffer then cut back to `keep` trees.
int stored_size(const std::string& command, int keep) {
    if (!bench::run(command)) return -1;
    int size = 0;
    for (int t = 0; t < nt; ++t) size += mem_tree[trees_in_mem - 1][t] != 0;
    bench::run("keep " + std::to_string(keep) + ";");
    return size;
}

void report(const char* what, const timing& t) {
    std::printf("%-44s %9.3f ms wall, %9.3f ms CPU\n", what, t.wall * 1000, t.cpu * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "tests/data/minmax_zilla_slice.dat";
    int runs = argc > 3 ? std::atoi(argv[3]) : 20;
    if (!bench::start_with_matrix("bench_prune", matrix, 100)) return 1;
    if (!bench::run("collapse none; hold 100; rseed 1; mult = wagner replications 20 keepall;")) {
        std::fprintf(stderr, "bench_prune: the search failed\n");
        return 1;
    }
    int n = trees_in_mem;
    std::printf("%d Wagner trees of %s (%d taxa), seed 1\n", n, matrix, nt);
    if (argc > 2 && !bench::run("keep 2; export -= " + std::string(argv[2]) + ";")) {
        std::fprintf(stderr, "bench_prune: cannot export the trees to %s\n", argv[2]);
        return 1;
    }
    if (argc > 2 && !bench::run("hold 100; rseed 1; mult = wagner replications 20 keepall;")) {
        return 1;
    }
    report("prunnelsen (20 trees):", measure(runs, "prunnelsen;"));
    report("prunnelsen ! (20 trees):", measure(runs, "prunnelsen !;"));
    report("prunnelsen + (20 trees):", measure(runs, "prunnelsen +;"));
    report("prunnelsen + (trees 0 and 1):", measure(runs * 5, "prunnelsen + 0 1;"));
    std::printf("agreement subtree of 20 trees: %d taxa exact, %d taxa approximate\n",
                stored_size("prunnelsen + * 0.19;", n), stored_size("prunnelsen ! * 0.19;", n));
    std::printf("agreement subtree of trees 0 and 1: %d taxa\n",
                stored_size("prunnelsen + * 0 1;", n));
    return 0;
}
