// Times "sectsch" on the tree "mult=replications 1 hold 1" finds for the 500 taxa of the bundled
// matrix, for seeds 1 to 5: the score of the replicate and after the sectorial search (each
// scored afresh by full optimization), the steps gained, the time of the replicate and of the
// sectorial search (wall and CPU: user + system), the sectors analysed and accepted, and the
// sectors analysed per CPU second, and the time of replicate and search together. Not a
// test: CI never runs it (target bench_sectsch, built only when asked for). One seed a run.
// Options that begin with "pfijo" are a fixed-pinion command run instead (with room for 20
// trees, which its cycles need).
// Usage: bench_sectsch [matrix (examples/zilla.dat)] [sectsch options] [seed (1)]
#include "bench_support.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/kernels.h"
#include "search/schsup/search_frame.h"
#include "search/sector_search.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;


int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const std::string options = argc > 2 ? argv[2] : "";
    const int seed = argc > 3 ? std::atoi(argv[3]) : 1;
    // Instructions in brackets need a recursion level, set before the data are read.
    const std::string levels = options.find('[') != std::string::npos ? "sectsch: recurse 1;" : "";
    if (!bench::start_with_matrix("bench_sectsch", matrix, 400, levels)) return 1;
    double wall = bench::wall_seconds(), cpu = bench::cpu_seconds();
    if (!bench::run("rseed " + std::to_string(seed) + "; mult=replications 1 hold 1;")) {
        std::fprintf(stderr, "bench_sectsch: mult failed\n");
        return 1;
    }
    const double mult_wall = bench::wall_seconds() - wall, mult_cpu = bench::cpu_seconds() - cpu;
    end_search();
    // The score the replicate's check of the stored trees gave.
    double start = 1e300;
    for (int i = 0; i < trees_in_mem; ++i) start = std::min(start, treechk[i].score);
    sectors_analysed = sectors_accepted = 0;
    wall = bench::wall_seconds();
    cpu = bench::cpu_seconds();
    const bool pinion = options.rfind("pfijo", 0) == 0;
    const char* label = pinion ? "pfijo" : "sectsch";
    const std::string command = pinion            ? "hold 20; " + options + ";"
                                : options.empty() ? "sectsch;"
                                                  : "sectsch=" + options + ";";
    if (!bench::run(command)) {
        std::fprintf(stderr, "bench_sectsch: \"%s\" failed\n", command.c_str());
        return 1;
    }
    const double sect_wall = bench::wall_seconds() - wall, sect_cpu = bench::cpu_seconds() - cpu;
    end_search();
    const double final_score = bench::best_stored_full_score();
    std::printf("seed %d: replicate %.0f (%.3f s wall, %.3f s CPU), %s %.0f (%.0f steps "
                "gained; %.3f s wall, %.3f s CPU); %llu sectors analysed, %llu accepted, %.0f "
                "per CPU second; total %.3f s CPU\n",
                seed, start, mult_wall, mult_cpu, label, final_score, start - final_score, sect_wall,
                sect_cpu, static_cast<unsigned long long>(sectors_analysed),
                static_cast<unsigned long long>(sectors_accepted),
                sect_cpu > 0 ? static_cast<double>(sectors_analysed) / sect_cpu : 0,
                mult_cpu + sect_cpu);
    return 0;
}
