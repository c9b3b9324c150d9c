// Times the common synapomorphies and the character maps on the 500 taxa of the bundled matrix:
// the trees kept by "mult=replications 10 hold 20" (seed 1), then "apo [-" on all of them
// beside "apo -" of one tree, and "map" of every character on one tree (drawings and list):
// the best wall and CPU time (getrusage) of a few runs each. The goal: "apo [-" on N trees no
// slower than N times "apo -" of one tree (each tree is optimized once, whatever the number of
// consensus nodes listed).
// Not a test: CI never runs it (target bench_maps, built only when asked for).
// Usage: bench_maps [matrix (examples/zilla.dat)] [runs (3)]
#include "bench_support.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

namespace {

bench::timing maps_best_of(const std::string& commands, int runs) {
    bench::timing best{1e300, 1e300};
    for (int r = 0; r < runs; ++r) {
        const double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
        const bool ok = bench::run(commands);
        if (!ok) {
            std::fprintf(stderr, "bench_maps: the commands failed: %s\n", commands.c_str());
            std::exit(1);
        }
        const double wall = bench::wall_seconds() - w0, cpu = bench::cpu_seconds() - c0;
        if (wall < best.wall) best.wall = wall;
        if (cpu < best.cpu) best.cpu = cpu;
    }
    return best;
}

void maps_report(const char* what, const bench::timing& t) {
    std::printf("%-40s %9.1f ms wall, %9.1f ms CPU\n", what, t.wall * 1000, t.cpu * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!bench::start_with_matrix("bench_maps", matrix, 400)) return 1;
    const bool found = bench::run("rseed 1; mult=replications 10 hold 20;");
    end_search();
    if (!found || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_maps: the search failed\n");
        return 1;
    }
    const int n = trees_in_mem;
    std::printf(
        "%d trees of mult=replications 10 hold 20 (seed 1) on %s (%d taxa, %d characters)\n", n,
        matrix, nt, nc);
    const bench::timing one = maps_best_of("apo - 0;", runs);
    const bench::timing common = maps_best_of("apo [-;", runs);
    const bench::timing drawn = maps_best_of("apo [;", runs);
    const bench::timing map_draw = maps_best_of("map 0;", runs);
    const bench::timing map_list = maps_best_of("map - 0;", runs);
    maps_report("apo - of one tree", one);
    std::string label = "apo [- on " + std::to_string(n) + " trees";
    maps_report(label.c_str(), common);
    std::printf("  %.2f x (wall) and %.2f x (CPU) the time of %d x \"apo -\" of one tree (goal: "
                "at most 1)\n",
                common.wall / (n * one.wall), common.cpu / (n * one.cpu), n);
    label = "apo [ on " + std::to_string(n) + " trees";
    maps_report(label.c_str(), drawn);
    maps_report("map of every character on one tree", map_draw);
    maps_report("map - of every character on one tree", map_list);
    return 0;
}
