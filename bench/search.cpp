// Times one "mult" run on a matrix (by default the bundled 500-taxon one) and counts the
// insertion candidates the packed evaluators cost during it. Not a test: CI never runs it
// (target bench_search, built only when asked for). It changes nothing in the program: the
// target's link step wraps select_optimizer (--wrap), so that every evaluator set installed
// is replaced by counting wrappers around the same evaluators, and wagner_tree, which under
// implied weighting installs its own fixed evaluator (its calls are not counted) and leaves it
// for the swappers: the wrappers go back in front of it.
// Usage: bench_search [matrix (examples/zilla.dat)] [mult options ("replications 1 hold 1")]
//        [commands before the data are read] [commands after] [random seed (1)]: for instance
//        "vodu =; vodu 10;" for implied weighting, then "xvodu =; xvodu ] / 1:2:3;" for extended
//        implied weighting with a weighting set per codon position.
#include "bench_support.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "search/schsup/progress_table.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <sys/resource.h>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The evaluators installed last and the number of calls made through the wrappers.
ins_cost_three_fn installed_three = nullptr;
ins_cost_prepared_fn installed_fixed = nullptr;
uint64_t candidates = 0;
// The Wagner builds: how many, and the CPU time spent inside them (the command around them
// packs the data and stores the trees, which takes as long as a build of 500 taxa).
int wagner_builds = 0;
double wagner_cpu = 0;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void counted_three(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    ++candidates;
    installed_three(clip, end1, end2);
}
void counted_fixed() {
    ++candidates;
    installed_fixed();
}

}  // namespace

namespace {

// The counting wrappers in front of the evaluators in force.
void count_through_wrappers() {
    if (ins_cost_fn && ins_cost_fn != counted_three) {
        installed_three = ins_cost_fn;
        ins_cost_fn = counted_three;
    }
    if (ins_cost_fixed_fn && ins_cost_fixed_fn != counted_fixed) {
        installed_fixed = ins_cost_fixed_fn;
        ins_cost_fixed_fn = counted_fixed;
    }
}

}  // namespace

// The link step sends the program's calls of select_optimizer and wagner_tree here (--wrap).
extern "C" void __real__ZN3zem16select_optimizerEv();
extern "C" void __wrap__ZN3zem16select_optimizerEv() {
    __real__ZN3zem16select_optimizerEv();
    count_through_wrappers();
}
extern "C" void __real__ZN3zem11wagner_treeEPij(int32_t* tree, uint32_t seed);
extern "C" void __wrap__ZN3zem11wagner_treeEPij(int32_t* tree, uint32_t seed) {
    const double start = thread_cpu_seconds();
    __real__ZN3zem11wagner_treeEPij(tree, seed);
    wagner_cpu += thread_cpu_seconds() - start;
    ++wagner_builds;
    count_through_wrappers();
}

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    std::string options = argc > 2 ? argv[2] : "replications 1 hold 1";
    const std::string before = argc > 3 ? argv[3] : "", after = argc > 4 ? argv[4] : "";
    const std::string seed = argc > 5 ? argv[5] : "1";
    if (!bench::start_with_matrix("bench_search", matrix, 400, before)) return 1;
    if (!after.empty() && !bench::run(after)) {
        std::fprintf(stderr, "bench_search: \"%s\" failed\n", after.c_str());
        return 1;
    }
    const double wall0 = bench::wall_seconds(), cpu0 = bench::cpu_seconds();
    bool ok = bench::run("rseed " + seed + "; mult=" + options + ";");
    const double seconds = bench::wall_seconds() - wall0, cpu = bench::cpu_seconds() - cpu0;
    if (!ok || !trees_in_mem) {
        std::fprintf(stderr, "bench_search: \"mult=%s\" failed\n", options.c_str());
        return 1;
    }
    // The best kept tree, scored afresh by full optimization.
    const double best = bench::best_stored_full_score();
    double rearrangs = rearrangs_as_double();
    struct rusage use {};
    getrusage(RUSAGE_SELF, &use);
    std::printf("mult=%s on %s (%d taxa, %d characters), seed %s, kernels %s\n", options.c_str(),
                matrix, nt, nc, seed.c_str(), kernel_level_names[kernel_level]);
    if (!before.empty() || !after.empty())
        std::printf("  settings:                 %s %s\n", before.c_str(), after.c_str());
    // Lengths are whole steps; fits (implied weighting) are not.
    std::printf(dovodu ? "  score reached:            %.5f (%d trees kept)\n"
                       : "  score reached:            %.0f (%d trees kept)\n",
                best, trees_in_mem);
    std::printf("  search time:              %.3f s wall, %.3f s CPU (user + system)\n", seconds,
                cpu);
    std::printf("  Wagner builds:            %d, %.4f s CPU in them\n", wagner_builds, wagner_cpu);
    std::printf("  peak memory (getrusage):  %.1f MB\n", use.ru_maxrss / 1024.0);
    // Rates per CPU second hold on a busy machine; per wall second they only say how busy.
    std::printf("  rearrangements examined:  %.0f, %.0f per CPU second (%.0f per wall second)\n",
                rearrangs, cpu > 0 ? rearrangs / cpu : 0, seconds > 0 ? rearrangs / seconds : 0);
    std::printf("  insertion candidates:     %llu, %.0f per CPU second (%.0f per wall second)\n",
                static_cast<unsigned long long>(candidates), cpu > 0 ? candidates / cpu : 0,
                seconds > 0 ? candidates / seconds : 0);
    return 0;
}
