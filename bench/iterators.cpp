// Times the macro iterators that run a body per rearrangement or generated tree: body runs per
// second of "sprit" and "tbrit" on a random binary tree of 100 taxa and of "bandb" on 9 taxa
// (146,598 bodies), with an empty body and with «copytree 0;». Each figure is the best of a few
// runs, in wall and CPU time (getrusage, user plus system).
// Not a test: CI never runs it (target bench_iterators, built only when asked for).
// Usage: bench_iterators [scratch folder (.)] [runs (3)]
#include "bench_support.h"
#include "../tests/unit/random_tree.h"
#include "data/data.h"
#include "interp/input.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

using namespace zem;

namespace {

using bench::cpu_seconds;
using bench::timing;

void run_or_fail(const std::string& text) {
    if (!bench::run(text)) {
        std::fprintf(stderr, "bench_iterators: the commands failed: %s\n", text.c_str());
        std::exit(1);
    }
}

// A matrix of n taxa and 20 random binary characters, written into the scratch folder.
std::string write_matrix(const std::string& folder, int n) {
    std::string path = folder + "/iterators_" + std::to_string(n) + ".dat";
    std::mt19937 rng(static_cast<unsigned>(n));
    std::ofstream out(path);
    out << "xread\n20 " << n << "\n";
    for (int t = 0; t < n; ++t) {
        out << "t" << t << " ";
        for (int c = 0; c < 20; ++c) out << (rng() & 1u);
        out << "\n";
    }
    out << ";\nproc/;\n";
    return path;
}

// Sets tree 0 to a random binary tree of all taxa, and only it.
void start_tree(unsigned seed) {
    run_or_fail("keep 0;");
    std::mt19937 rng(seed);
    std::vector<int32_t> t = test::random_binary_tree(rng);
    append_tree(t.data());
}

// The best of `runs` runs of the commands, each after `before` (not timed).
timing best_of(int runs, const std::string& before, const std::string& text) {
    timing best{1e30, 1e30};
    for (int i = 0; i < runs; ++i) {
        run_or_fail(before);
        double c0 = cpu_seconds();
        auto w0 = std::chrono::steady_clock::now();
        run_or_fail(text);
        auto w1 = std::chrono::steady_clock::now();
        double cpu = cpu_seconds() - c0;
        double wall = std::chrono::duration<double>(w1 - w0).count();
        if (wall < best.wall) best.wall = wall;
        if (cpu < best.cpu) best.cpu = cpu;
    }
    return best;
}

// The body runs a command makes, counted by a body of its own (in variable n, the first).
long long count_bodies(const std::string& before, const std::string& command) {
    run_or_fail(before);
    run_or_fail("set n 0; " + command + " set n 'n'+1; stop");
    return static_cast<long long>(cell_value(0));
}

void report(const char* what, const char* body, long long bodies, timing t) {
    std::printf("%-28s %-14s %9lld bodies  %7.3f s wall  %7.3f s CPU  %9.0f bodies/s (wall)  "
                "%9.0f bodies/s (CPU)\n",
                what, body, bodies, t.wall, t.cpu, static_cast<double>(bodies) / t.wall,
                static_cast<double>(bodies) / t.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (runs < 1) runs = 1;
    std::string big = write_matrix(folder, 100), small = write_matrix(folder, 9);
    if (!bench::start_with_matrix("bench_iterators", big.c_str(), 400)) return 1;
    run_or_fail("macro*15 100; macro[1000; macro=; var: n;");
    struct swap_case {
        const char* name;
        const char* command;
    } swaps[] = {{"sprit on 100 taxa", "sprit 0"}, {"tbrit on 100 taxa", "tbrit 0"}};
    for (const swap_case& s : swaps) {
        start_tree(1);
        long long bodies = count_bodies("", s.command);
        start_tree(1);
        report(s.name, "(empty)", bodies, best_of(runs, "", std::string(s.command) + " stop"));
        // Every body appends a copy of the rearranged tree: room for all of them first.
        const std::string room = "keep 1; hold " + std::to_string(bodies + 10) + ";";
        report(s.name, "copytree 0;", bodies,
               best_of(runs, room, std::string(s.command) + " copytree 0; stop"));
        run_or_fail("keep 1; hold 10;");
    }
    run_or_fail("macro-; proc " + small + "; macro=; var: n;");
    const long long generated = 146598;
    long long bodies = count_bodies("keep 0;", "bandb");
    if (bodies != generated)
        std::fprintf(stderr, "bench_iterators: bandb ran %lld bodies, not %lld\n", bodies,
                     generated);
    report("bandb on 9 taxa", "(empty)", bodies, best_of(runs, "keep 0;", "bandb stop"));
    report("bandb on 9 taxa", "copytree 0;", bodies,
           best_of(runs, "keep 0; hold " + std::to_string(generated + 10) + ";",
                   "bandb copytree 0; stop"));
    return 0;
}
