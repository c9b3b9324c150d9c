// Times the macro language: loop passes per second of «loop 1 N set x 'x'+#1; stop», and the
// cost of a quote reference to a variable among 10 and among 1,000 named ones (a pass that
// reads ten references, less a pass that reads ten numbers, per reference). Each figure is
// the best of five runs; wall and CPU time (getrusage) are printed.
// Not a test: CI never runs it (target bench_macro, built only when asked for).
// Usage: bench_macro [passes (1000000)]
#include "bench_support.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zem;

namespace {

using bench::cpu_seconds;
using bench::timing;

timing time_commands(const std::string& text) {
    double c0 = cpu_seconds();
    auto w0 = std::chrono::steady_clock::now();
    if (!bench::run(text)) {
        std::fprintf(stderr, "bench_macro: the commands failed: %s\n", text.c_str());
        std::exit(1);
    }
    auto w1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(w1 - w0).count(), cpu_seconds() - c0};
}

constexpr int RUNS = 5;
constexpr int REFS_PER_PASS = 10;

// The best of several runs: other processes on the machine only ever slow a run down.
timing best_of(const std::string& text) {
    timing best = time_commands(text);
    for (int i = 1; i < RUNS; ++i) {
        timing t = time_commands(text);
        if (t.cpu < best.cpu) best.cpu = t.cpu;
        if (t.wall < best.wall) best.wall = t.wall;
    }
    return best;
}

std::string loop_of(long passes, const std::string& body) {
    return "loop 1 " + std::to_string(passes) + " " + body + " stop";
}

// Microseconds per reference to the variable `target` among `names` named variables.
timing reference_cost(int names, long passes) {
    bool ok = bench::run("macro-; macro=;");
    for (int i = 0; i < names; i += 100) {
        std::string text = "var:";
        for (int k = i; k < i + 100 && k < names; ++k) text += " v" + std::to_string(k);
        ok = ok && bench::run(text + ";");
    }
    ok = ok && bench::run("var: t;");
    if (!ok || num_defdvarnames != names + 1) {
        std::fprintf(stderr, "bench_macro: cannot name %i variables\n", names);
        std::exit(1);
    }
    // Ten references a pass against ten numbers, so that the difference stands out of the
    // noise of a busy machine.
    std::string target = "'v" + std::to_string(names / 2) + "'";
    std::string refs = target, numbers = "1";
    for (int i = 1; i < REFS_PER_PASS; ++i) {
        refs += "+" + target;
        numbers += "+1";
    }
    timing with = best_of(loop_of(passes, "set t " + refs + ";"));
    timing without = best_of(loop_of(passes, "set t " + numbers + ";"));
    double scale = 1e6 / static_cast<double>(passes) / REFS_PER_PASS;
    return {(with.wall - without.wall) * scale, (with.cpu - without.cpu) * scale};
}

}  // namespace

int main(int argc, char** argv) {
    long passes = argc > 1 ? std::atol(argv[1]) : 1000000;
    interpreter_init();
    init_base_input();
    inbground = 1;
    silent = 2;
    if (!bench::run("macro*15 2000; macro[1000; macro=; var: x;") || num_defdvarnames != 1) {
        std::fprintf(stderr, "bench_macro: cannot switch macros on\n");
        return 1;
    }
    timing loop = best_of(loop_of(passes, "set x 'x'+#1;"));
    std::printf("loop 1 %li set x 'x'+#1; stop: %.0f passes per second (wall), %.0f (CPU)\n",
                passes, static_cast<double>(passes) / loop.wall,
                static_cast<double>(passes) / loop.cpu);
    long ref_passes = passes / 4 > 0 ? passes / 4 : 1;
    timing ten = reference_cost(10, ref_passes);
    timing thousand = reference_cost(1000, ref_passes);
    std::printf("reference among 10 names: %.3f us (wall), %.3f us (CPU)\n", ten.wall, ten.cpu);
    std::printf("reference among 1000 names: %.3f us (wall), %.3f us (CPU)\n", thousand.wall,
                thousand.cpu);
    std::printf("1000 names / 10 names: %.2f (wall), %.2f (CPU)\n", thousand.wall / ten.wall,
                thousand.cpu / ten.cpu);
    return 0;
}
