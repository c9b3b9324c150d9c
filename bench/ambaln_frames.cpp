// Times the minimum steps of a set of ambiguous homology by its frames: four base groups of two
// characters, a later level of three groups and another of two, on 200 taxa each scored at one
// level (random states), so that every one of the 24 x 12 frames merges data. The best wall
// and CPU time of a few runs of ambaln_set_min_cost, with the frames evaluated and the minimum.
// Not a test: CI never runs it (target bench_ambaln, built only when asked for).
// Usage: bench_ambaln [runs (5)]
#include "bench_support.h"
#include "links/ambaln.h"
#include "links/links.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

using namespace zem;

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int ntax = 200, nchar = 18;
    const int first[3] = {0, 8, 14}, width[3] = {8, 6, 4};
    std::mt19937 gen(1);
    const std::string file = "ambaln_bench.dat";
    {
        std::ofstream out(file);
        out << "xread " << nchar << " " << ntax << "\n";
        for (int t = 0; t < ntax; ++t) {
            const int level = t == 0 ? 0 : static_cast<int>(gen() % 3);
            std::string row(static_cast<size_t>(nchar), '?');
            for (int i = 0; i < width[level]; ++i)
                row[static_cast<size_t>(first[level] + i)] = "01"[gen() % 2];
            out << "t" << t << " " << row << "\n";
        }
        out << ";\n";
    }
    if (!bench::start_with_matrix("bench_ambaln", file.c_str(), 64, "xlinks=4+;")) return 1;
    if (!bench::run("xlinks == 0 1 / 2 3 / 4 5 / 6 7 = 8 9 / 10 11 / 12 13 = 14 15 / 16 17;")) {
        std::fprintf(stderr, "bench_ambaln: the set was refused\n");
        return 1;
    }
    std::remove(file.c_str());
    links_rebuild();
    double wall = 1e300, cpu = 1e300;
    int minimum = 0;
    int64_t frames = 0;
    for (int r = 0; r < runs; ++r) {
        const int64_t was = ambaln_frames_evaluated;
        const double w0 = bench::wall_seconds(), c0 = bench::cpu_seconds();
        minimum = ambaln_set_min_cost(check_ambaln_set(0), {}, -1, nullptr);
        const double w = bench::wall_seconds() - w0, c = bench::cpu_seconds() - c0;
        frames = ambaln_frames_evaluated - was;
        if (w < wall) wall = w;
        if (c < cpu) cpu = c;
    }
    std::printf(
        "set of 4 base groups, levels of 3 and 2 groups, %i taxa: %lld frames, minimum %i\n", ntax,
        static_cast<long long>(frames), minimum);
    std::printf("best of %i runs: %.1f ms wall, %.1f ms CPU (goal: 2 s)\n", runs, wall * 1000,
                cpu * 1000);
    return 0;
}
