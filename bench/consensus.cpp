// Times the majority-rule consensus (standard and low-memory algorithms) and the
// frequency-difference consensus of the Wagner trees of the bundled 500-taxon matrix ("hold
// 1000; mult=wagner replications 1000 keepall", seed 1): wall and CPU time (getrusage, user
// plus system) of the best of a few runs, the arena each takes, and the groups each keeps.
// Not a test: CI never runs it (target bench_consensus, built only when asked for).
// Usage: bench_consensus [matrix (examples/zilla.dat)] [file to export the trees to]
//                        [replications (1000)]
#include "bench_support.h"
#include "consensus/conflicts.h"
#include "consensus/group_table.h"
#include "consensus/consensus.h"
#include "consensus/majority.h"
#include "consensus/strict.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct timing {
    double wall = 1e300, cpu = 1e300, arena_mb = 0;
    int groups = 0;
};

// The best of `reps` runs of f (which leaves its tree in out), and the arena it took.
template <class F> timing measure(int reps, std::vector<int32_t>& out, F f) {
    timing t;
    for (int r = 0; r < reps; ++r) {
        long long base = ram_in_use();
        ram_restart_peak();
        double c0 = bench::cpu_seconds();
        auto w0 = std::chrono::steady_clock::now();
        f();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        double cpu = bench::cpu_seconds() - c0;
        if (wall < t.wall) t.wall = wall;
        if (cpu < t.cpu) t.cpu = cpu;
        double mb = (maxramused - base) / 1048576.0;
        if (mb > t.arena_mb) t.arena_mb = mb;
    }
    t.groups = out[nt] - nt - 1;
    return t;
}

void report(const char* what, const timing& t) {
    std::printf("%-34s %8.1f ms wall, %8.1f ms CPU, arena %6.2f MB, %d groups\n", what,
                t.wall * 1000, t.cpu * 1000, t.arena_mb, t.groups);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    int reps = argc > 3 ? std::atoi(argv[3]) : 1000;
    if (!bench::start_with_matrix("bench_consensus", matrix, 400)) return 1;
    auto s0 = std::chrono::steady_clock::now();
    if (!bench::run("collapse none; hold " + std::to_string(reps) + "; rseed 1; mult = wagner " +
                    "replications " + std::to_string(reps) + " keepall;")) {
        std::fprintf(stderr, "bench_consensus: the search failed\n");
        return 1;
    }
    double search = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
    if (argc > 2 && !bench::run(std::string("export -= ") + argv[2] + ";")) {
        std::fprintf(stderr, "bench_consensus: cannot export the trees to %s\n", argv[2]);
        return 1;
    }
    int n = trees_in_mem;
    std::printf("%d Wagner trees of %s (%d taxa), seed 1, found in %.1f s\n", n, matrix, nt,
                search);

    collapse_consensuses = 0;
    breakable = 0;
    report_status = 0;
    std::vector<int32_t> out(static_cast<size_t>(nodz)), counts(static_cast<size_t>(nodz));
    std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
    freq_reftree = -1;
    freq_cut = 50;
    timing standard = measure(5, out, [&] {
        use_low_budget_only = 0;
        majority_consensus(mem_tree, out.data(), n, nullptr, excl.data(), counts.data());
    });
    report("majority, standard algorithm:", standard);
    std::printf("  (%d distinct groups stored in the group table)\n", gs_count);
    timing lowmem = measure(5, out, [&] {
        use_low_budget_only = 1;
        majority_consensus(mem_tree, out.data(), n, nullptr, nullptr, counts.data());
    });
    report("majority, low-memory algorithm:", lowmem);
    freq_cut = 0;
    timing freqdif = measure(3, out, [&] {
        freqdif_list_core(mem_tree, out.data(), n, nullptr, nullptr, counts.data());
    });
    report("freqdifs (cut 0):", freqdif);
    return 0;
}
