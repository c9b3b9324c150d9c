// Times the tree-score names: «length[0]» a thousand times in a macro loop after a search on the
// bundled 500-taxon matrix (trees stored uncollapsed, "collapse none", so that they stay binary), once while the search's packed matrix is in place (one packed
// down-pass per call) and once with the packing released (full optimization per call); beside
// them the packed score alone (tree_score of the same tree). Each figure is the median of
// several runs, in wall and CPU microseconds per call, less the cost of an empty loop pass. The
// two paths' values are printed, and must agree.
// Not a test: CI never runs it (target bench_expressions, built only when asked for).
// Usage: bench_expressions [matrix (examples/zilla.dat)] [calls per run (1000)] [runs (9)]
#include "bench_support.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "macro/macro_store.h"
#include "macro/named/tree_score_names.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;

namespace {

using bench::cpu_seconds;
using bench::timing;

timing time_commands(const std::string& text) {
    const double c0 = cpu_seconds(), w0 = bench::wall_seconds();
    if (!bench::run(text)) {
        std::fprintf(stderr, "bench_expressions: the commands failed: %s\n", text.c_str());
        std::exit(1);
    }
    return {bench::wall_seconds() - w0, cpu_seconds() - c0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median microseconds per pass of a loop of `calls` passes of `body`, less an empty pass.
timing per_call(const std::string& body, long calls, int runs) {
    const std::string head = "loop 1 " + std::to_string(calls) + " ";
    std::vector<double> wall, cpu;
    for (int r = 0; r < runs; ++r) {
        timing with = time_commands(head + body + " stop");
        timing without = time_commands(head + "set 0 1; stop");
        wall.push_back((with.wall - without.wall) * 1e6 / static_cast<double>(calls));
        cpu.push_back((with.cpu - without.cpu) * 1e6 / static_cast<double>(calls));
    }
    return {median(wall), median(cpu)};
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const long calls = argc > 2 ? std::atol(argv[2]) : 1000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 9;
    if (!bench::start_with_matrix("bench_expressions", matrix, 400)) return 1;
    if (!bench::run("macro=; collapse none; hold 10; rseed 1; mult = replications 1;") || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_expressions: the search failed\n");
        return 1;
    }
    if (!ram_tag_holds_lock(&schtag) || !packed_tree_score_applies(mem_tree[0])) {
        std::fprintf(stderr, "bench_expressions: the packed path does not apply to tree 0\n");
        return 1;
    }
    std::printf("%i taxa, %i characters; %i trees after the search\n", nt, nc, trees_in_mem);

    // The packed score alone, on a copy of tree 0 (the score leaves the tree as it is).
    std::vector<double> alone_wall, alone_cpu;
    double packed_value = 0;
    for (int r = 0; r < runs; ++r) {
        const double c0 = cpu_seconds(), w0 = bench::wall_seconds();
        for (long i = 0; i < calls; ++i) packed_value = tree_score(mem_tree[0], 1);
        alone_wall.push_back((bench::wall_seconds() - w0) * 1e6 / static_cast<double>(calls));
        alone_cpu.push_back((cpu_seconds() - c0) * 1e6 / static_cast<double>(calls));
    }
    std::printf("packed score alone: median wall %.1f us, CPU %.1f us per score (%.0f)\n",
                median(alone_wall), median(alone_cpu), packed_value);

    timing packed = per_call("set 0 length[0];", calls, runs);
    bench::run("set 0 length[0];");
    const double by_name_packed = cell_value(0);
    if (!ram_tag_holds_lock(&schtag)) {
        std::fprintf(stderr, "bench_expressions: the packing was released on the way\n");
        return 1;
    }
    std::printf("length[0], packed: median wall %.1f us, CPU %.1f us per call (%.0f)\n",
                packed.wall, packed.cpu, by_name_packed);

    ram_unlock(&schtag);
    timing full = per_call("set 0 length[0];", calls, std::max(3, runs / 3));
    bench::run("set 0 length[0];");
    const double by_name_full = cell_value(0);
    std::printf("length[0], packing released: median wall %.1f us, CPU %.1f us per call (%.0f)\n",
                full.wall, full.cpu, by_name_full);
    std::printf("values %s; full optimization / packed: %.0f times the CPU time\n",
                by_name_full == by_name_packed ? "agree" : "DIFFER", full.cpu / packed.cpu);
    return by_name_full == by_name_packed ? 0 : 1;
}
