// Times Bremer supports by TBR swapping on the 500 taxa of the bundled matrix: the best tree of
// "mult=replications 10 hold 1" (seed 1), then "subopt 10; bsupport!0 0;" (absolute supports)
// and "subopt 10x0.5; bsupport[!0 0;" (relative supports) beside a "bbreak" of the same tree
// (one TBR pass that finds nothing better; one tree of buffer space): the best wall and CPU
// time (getrusage) of a few runs each, and the ratios to the pass.
// Not a test: CI never runs it (target bench_bremer, built only when asked for).
// Usage: bench_bremer [matrix (examples/zilla.dat)] [runs (3)]
#include "bench_support.h"
#include "engine/engine.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace zem;

namespace {

struct bremer_timing {
    double wall = 1e300, cpu = 1e300;
    double accepted = 0;
};

// The best of `runs` runs of the commands, each from the same stored tree.
bremer_timing time_from_tree(const std::string& commands, const std::vector<int32_t>& tree,
                             int runs) {
    bremer_timing best;
    for (int r = 0; r < runs; ++r) {
        trees_in_mem = 1;
        std::memcpy(mem_tree[0], tree.data(), sizeof(int32_t) * tree.size());
        const double c0 = bench::cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        const bool ok = bench::run(commands);
        end_search();
        if (!ok) {
            std::fprintf(stderr, "bench_bremer: the commands failed: %s\n", commands.c_str());
            std::exit(1);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        const double cpu = bench::cpu_seconds() - c0;
        if (wall < best.wall) best.wall = wall;
        if (cpu < best.cpu) best.cpu = cpu;
        best.accepted = static_cast<double>(acceprearrangs);
    }
    return best;
}

void report(const char* what, const bremer_timing& t, const bremer_timing& pass) {
    std::printf("%-34s %9.1f ms wall, %9.1f ms CPU: %5.2f x the pass (wall), %5.2f x (CPU)\n", what,
                t.wall * 1000, t.cpu * 1000, t.wall / pass.wall, t.cpu / pass.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!bench::start_with_matrix("bench_bremer", matrix, 400)) return 1;
    const auto s0 = std::chrono::steady_clock::now();
    const bool found = bench::run("rseed 1; mult=replications 10 hold 1;");
    end_search();
    if (!found || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_bremer: the search failed\n");
        return 1;
    }
    const double search =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    std::vector<int32_t> tree(mem_tree[0], mem_tree[0] + nodz);
    // One tree in the buffer, so that "bbreak" makes one pass and keeps no tree of equal score.
    if (!bench::run("hold 1;")) return 1;
    prepare_optimization();
    const double score = full_tree_score(tree.data());
    std::printf("Best tree of mult=replications 10 hold 1 (seed 1) on %s (%d taxa): score %.0f, "
                "found in %.1f s\n",
                matrix, nt, score, search);
    const bremer_timing pass = time_from_tree("bbreak;", tree, runs);
    std::printf("%-34s %9.1f ms wall, %9.1f ms CPU\n", "bbreak (one TBR pass):", pass.wall * 1000,
                pass.cpu * 1000);
    const bremer_timing absolute = time_from_tree("subopt 10; bsupport!0 0;", tree, runs);
    report("subopt 10; bsupport!0 0:", absolute, pass);
    std::printf("  (%.0f moves within the limit recorded)\n", absolute.accepted);
    const bremer_timing relative = time_from_tree("subopt 10x0.5; bsupport[!0 0;", tree, runs);
    report("subopt 10x0.5; bsupport[!0 0:", relative, pass);
    std::printf("  (%.0f moves within the limits recorded)\n", relative.accepted);
    std::printf("Goals: absolute supports within 3 x the pass (%s), relative within 10 x (%s)\n",
                absolute.wall <= 3 * pass.wall ? "met" : "not met",
                relative.wall <= 10 * pass.wall ? "met" : "not met");
    return 0;
}
