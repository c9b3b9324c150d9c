// Times auto-weighted optimization on a morphological matrix (Dikow 2009 from the corpus: 88
// taxa, 220 characters) under "vodu + 3": the score of one Wagner tree (seed 1) in report
// mode, with the reconstructions enumerated, the branches pruned and the characters that
// reached the time limit of "slfwt timeout"; then a "bbreak" (TBR) from that tree, within a
// limit of seconds given on the command line, with its rearrangements and final score.
// Not a test: CI never runs it (target bench_autowt, built only when asked for).
// Usage: bench_autowt matrix [seconds allowed to bbreak (300)]
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/progress_table.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

namespace {

double autowt_bench_cpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double autowt_bench_wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool autowt_bench_run(const std::string& text) {
    close_all_inputs();
    std::snprintf(procnest->text, 4000, "%s", text.c_str());
    set_read_pos(procnest->text);
    procnest->eof = 0;
    bool ok = true;
    inbground = 0;
    while (!bottom_ended())
        if (!command_frame()) ok = false;
    close_all_inputs();
    inbground = 1;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_autowt matrix [seconds]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 300;
    interpreter_init();
    init_base_input();
    inbground = 1;
    silent = 2;
    std::string read = std::string("mxram 200; proc ") + argv[1] + "; vodu + 3; rseed 1; hold 100; collapse none;";
    if (!autowt_bench_run(read) || !datonlytag) {
        std::fprintf(stderr, "bench_autowt: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!autowt_bench_run("mult = rep 1 wagner;") || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_autowt: no Wagner tree\n");
        return 1;
    }
    std::printf("%s: %i taxa, %i characters, vodu + 3\n", argv[1], nt, nc);
    prepare_optimization();
    autowt_reconstructions_done = autowt_branches_pruned = 0;
    autowt_timeouts = 0;
    double w0 = autowt_bench_wall(), c0 = autowt_bench_cpu();
    double score = autowt_tree_score(mem_tree[0], 0);
    double wall = autowt_bench_wall() - w0, cpu = autowt_bench_cpu() - c0;
    std::printf("score of the Wagner tree: %.5f\n", score);
    std::printf("  %.3f s wall, %.3f s CPU; %lld reconstructions enumerated, %lld branches "
                "pruned, %i characters at the time limit\n",
                wall, cpu, static_cast<long long>(autowt_reconstructions_done),
                static_cast<long long>(autowt_branches_pruned), autowt_timeouts);
    autowt_reconstructions_done = autowt_branches_pruned = 0;
    autowt_timeouts = 0;
    std::string limit = "timeout " + std::to_string(seconds) + ";";
    autowt_bench_run(limit);
    w0 = autowt_bench_wall();
    c0 = autowt_bench_cpu();
    autowt_bench_run("bbreak = tbr;");
    wall = autowt_bench_wall() - w0;
    cpu = autowt_bench_cpu() - c0;
    autowt_bench_run("timeout 0;");
    prepare_optimization();
    double after = autowt_tree_score(mem_tree[0], 0);
    std::printf("bbreak (TBR, limit %i s): score %.5f, %i trees\n", seconds, after, trees_in_mem);
    std::printf("  %.3f s wall, %.3f s CPU; %llu rearrangements; %lld reconstructions "
                "enumerated, %lld branches pruned, %i characters at the time limit%s\n",
                wall, cpu,
                static_cast<unsigned long long>(bigrearrangs * 1000000000ull + numrearrangs),
                static_cast<long long>(autowt_reconstructions_done),
                static_cast<long long>(autowt_branches_pruned), autowt_timeouts,
                wall >= seconds ? " (stopped by the limit)" : "");
    return 0;
}
