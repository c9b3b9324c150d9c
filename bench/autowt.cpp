// Times auto-weighted optimization on a morphological matrix (Dikow 2009 from the corpus: 88
// taxa, 220 characters) under "vodu + 3": the score of one Wagner tree (seed 1) in report
// mode, with the reconstructions enumerated, the branches pruned and the characters that
// reached the time limit of "slfwt timeout"; then a "bbreak" (TBR) from that tree, within a
// limit of seconds given on the command line, with its rearrangements and final score.
// Not a test: CI never runs it (target bench_autowt, built only when asked for).
// Usage: bench_autowt matrix [seconds allowed to bbreak (300)]
#include "bench_support.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_autowt matrix [seconds]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
    if (!bench::start_with_matrix("bench_autowt", argv[1], 200)) return 1;
    if (!bench::run("vodu + 3; rseed 1; hold 100; collapse none;")) return 1;
    if (!bench::run("mult = rep 1 wagner;") || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_autowt: no Wagner tree\n");
        return 1;
    }
    std::printf("%s: %i taxa, %i characters, vodu + 3\n", argv[1], nt, nc);
    prepare_optimization();
    autowt_reconstructions_done = autowt_branches_pruned = 0;
    autowt_timeouts = 0;
    double w0 = bench::wall_seconds(), c0 = bench::cpu_seconds();
    double score = autowt_tree_score(mem_tree[0], 0);
    double wall = bench::wall_seconds() - w0, cpu = bench::cpu_seconds() - c0;
    std::printf("score of the Wagner tree: %.5f\n", score);
    std::printf("  %.3f s wall, %.3f s CPU; %lld reconstructions enumerated, %lld branches "
                "pruned, %i characters at the time limit\n",
                wall, cpu, static_cast<long long>(autowt_reconstructions_done),
                static_cast<long long>(autowt_branches_pruned), autowt_timeouts);
    autowt_reconstructions_done = autowt_branches_pruned = 0;
    autowt_timeouts = 0;
    std::string limit = "timeout " + std::to_string(seconds) + ";";
    bench::run(limit);
    w0 = bench::wall_seconds();
    c0 = bench::cpu_seconds();
    bench::run("bbreak = tbr;");
    wall = bench::wall_seconds() - w0;
    cpu = bench::cpu_seconds() - c0;
    bench::run("timeout 0;");
    prepare_optimization();
    double after = autowt_tree_score(mem_tree[0], 0);
    std::printf("bbreak (TBR, limit %i s): score %.5f\n", seconds, after);
    std::printf("  %.3f s wall, %.3f s CPU; %llu rearrangements; %lld reconstructions "
                "enumerated, %lld branches pruned, %i characters at the time limit%s\n",
                wall, cpu,
                static_cast<unsigned long long>(bigrearrangs * 1000000000ull + numrearrangs),
                static_cast<long long>(autowt_reconstructions_done),
                static_cast<long long>(autowt_branches_pruned), autowt_timeouts,
                wall >= seconds ? " (stopped by the limit)" : "");
    return 0;
}
