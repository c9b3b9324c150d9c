// Times the script library's scores on Zilla after a short search: score(T) and score(T, C) a
// thousand times each from a script, against full_tree_score (and one character's down-pass)
// called directly as often. Each figure is the best of three runs, in wall and CPU time.
// Goal: a whole-tree call from a script within 10% of full_tree_score's own time.
// Not a test: CI never runs it (target bench_cscript_scores, built only when asked for).
// Usage: bench_cscript_scores [matrix (examples/zilla.dat)] [calls (1000)]
#include "bench_support.h"
#include "engine/fullopt.h"
#include "trees/tree_repr.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zem;

namespace {

std::string bench_sc_path(const char* name) {
    return "/tmp/bench_cscript_scores_" + std::to_string(getpid()) + name;
}

// A script that calls score() `calls` times and writes the sum of the scores to the result
// file, so that the run is known to have made every call.
std::string bench_sc_script(int calls, bool one_char) {
    std::string path = bench_sc_path(one_char ? "_one.c" : "_whole.c");
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "bench_cscript_scores: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "#include \"library_x.h\"\nint main() { int k, n = nchar + 1; double s = 0; FILE *f;\n"
                    "  for (k = 0; k < %d; k++) s += %s;\n"
                    "  f = fopen(\"%s\", \"w\"); fprintf(f, \"%%.0f\\n\", s); fclose(f);\n"
                    "  return 0; }\n",
                 calls, one_char ? "score(0, k % n)" : "score(0)",
                 bench_sc_path(".txt").c_str());
    std::fclose(f);
    return path;
}

template <class F> bench::timing bench_sc_best(F&& work) {
    bench::timing best{1e30, 1e30};
    for (int r = 0; r < 3; ++r) {
        double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
        work();
        double w = bench::wall_seconds() - w0, c = bench::cpu_seconds() - c0;
        if (w < best.wall) best.wall = w;
        if (c < best.cpu) best.cpu = c;
    }
    return best;
}

void bench_sc_report(const char* what, int calls, const bench::timing& t) {
    std::printf("%-44s %8.1f us a call (CPU), %8.1f (wall)\n", what, 1e6 * t.cpu / calls,
                1e6 * t.wall / calls);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const int calls = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (!bench::start_with_matrix("bench_cscript_scores", matrix, 500)) return 1;
    if (!bench::run("hold 100; mult 1 =tbr;") || !trees_in_mem) {
        std::fprintf(stderr, "bench_cscript_scores: the search failed\n");
        return 1;
    }
    const std::string whole = bench_sc_script(calls, false), one = bench_sc_script(calls, true);
    bool ok = true;
    double sum = 0, total = 0;
    auto run_script = [&](const std::string& script) {
        std::remove(bench_sc_path(".txt").c_str());
        ok = bench::run("runc " + script + ";") && ok;
        FILE* f = std::fopen(bench_sc_path(".txt").c_str(), "r");
        if (!f || std::fscanf(f, "%lf", &sum) != 1) ok = false;
        if (f) std::fclose(f);
    };
    bench::timing script = bench_sc_best([&] { run_script(whole); });
    const double whole_sum = sum;
    bench::timing script_char = bench_sc_best([&] { run_script(one); });
    // Then the routines called directly, outside any command, as often.
    prepare_optimization();
    // The tree as the program scores it: collapse marks taken off.
    std::vector<int32_t> tree(mem_tree[0], mem_tree[0] + nodz);
    for (int v = 0; v < nodz; ++v)
        if (v != nt) tree[static_cast<size_t>(v)] &= 0x7fffffff;
    bench::timing direct = bench_sc_best([&] {
        for (int k = 0; k < calls; ++k) total += full_tree_score(tree.data());
    });
    bench::timing direct_char = bench_sc_best([&] {
        for (int k = 0; k < calls; ++k) {
            postorder_nodes(nodlist, tree.data());
            total += chardownpass(tree.data(), k % nc);
        }
    });
    std::remove(whole.c_str());
    std::remove(one.c_str());
    std::remove(bench_sc_path(".txt").c_str());
    if (!ok || whole_sum != calls * full_tree_score(tree.data())) {
        std::fprintf(stderr, "bench_cscript_scores: a script failed\n");
        return 1;
    }
    std::printf("%s: %d taxa, %d characters, tree 0 of length %.0f; %d calls each\n", matrix, nt,
                nc, full_tree_score(tree.data()), calls);
    bench_sc_report("full_tree_score(tree 0)", calls, direct);
    bench_sc_report("score(0) from a script", calls, script);
    bench_sc_report("one character's down-pass", calls, direct_char);
    bench_sc_report("score(0, C) from a script", calls, script_char);
    std::printf("score(0) against full_tree_score: %+.1f%% (CPU)\n",
                100.0 * (script.cpu / direct.cpu - 1));
    return total < 0;
}
