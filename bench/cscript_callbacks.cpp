// Times the script library's iterators with a callback that returns 1: travtree "up+" callbacks
// a second on a random tree of 500 taxa, swaptree rearrangements a second (SPR, type 0, and TBR,
// type 2) on a random tree of 100 taxa, and combine calls a second. Each figure is the best of
// three runs, in wall and CPU time (getrusage). Goals on one core: 1,000,000 callbacks and
// 100,000 rearrangements a second.
// Not a test: CI never runs it (target bench_cscript_callbacks, built only when asked for).
// Usage: bench_cscript_callbacks [travtree walks (4000)]
#include "../tests/unit/random_tree.h"
#include "bench_support.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

std::string bench_cb_path(const char* name) {
    return std::string("/tmp/bench_cscript_callbacks_") + std::to_string(getpid()) + "_" + name;
}

std::string bench_cb_write(const char* name, const std::string& text) {
    std::string path = bench_cb_path(name);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "bench_cscript_callbacks: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

// A matrix of n taxa (two binary characters) and a random binary tree of them as tree 0.
void bench_cb_data(int n, std::mt19937& rng) {
    std::string text = "xread\n2 " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) text += "t" + std::to_string(i) + " " + std::to_string(i % 2) + std::to_string(i / 2 % 2) + "\n";
    std::string data = bench_cb_write("data.tnt", text + ";\n");
    if (!bench::run("mxram 200; proc " + data + "; hold 10; tread (t0 (t1 t2));")) {
        std::fprintf(stderr, "bench_cscript_callbacks: cannot read the data\n");
        std::exit(1);
    }
    std::remove(data.c_str());
    std::vector<int32_t> t = test::random_binary_tree(rng);
    for (int v = 0; v < nodz; ++v) mem_tree[0][v] = t[static_cast<size_t>(v)];
    trees_in_mem = 1;
}

// Runs the script; the count it writes to its result file comes back.
double bench_cb_time(const std::string& script, const std::string& result, bench::timing* best) {
    *best = {1e30, 1e30};
    double count = 0;
    for (int r = 0; r < 3; ++r) {
        double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
        if (!bench::run("runc " + script + ";")) {
            std::fprintf(stderr, "bench_cscript_callbacks: %s failed\n", script.c_str());
            std::exit(1);
        }
        double w = bench::wall_seconds() - w0, c = bench::cpu_seconds() - c0;
        if (w < best->wall) best->wall = w;
        if (c < best->cpu) best->cpu = c;
        FILE* f = std::fopen(result.c_str(), "r");
        if (!f || std::fscanf(f, "%lf", &count) != 1) {
            std::fprintf(stderr, "bench_cscript_callbacks: no count from %s\n", script.c_str());
            std::exit(1);
        }
        std::fclose(f);
    }
    return count;
}

void bench_cb_report(const char* what, double count, const bench::timing& t) {
    std::printf("%s: %.0f in %.3f s CPU; %.2f million a second (wall), %.2f (CPU)\n", what, count,
                t.cpu, count / t.wall / 1e6, count / t.cpu / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    int walks = argc > 1 ? std::atoi(argv[1]) : 4000;
    interpreter_init();
    init_base_input();
    inbground = 1;
    silent = 2;
    std::mt19937 rng(52);
    const std::string result = bench_cb_path("count.txt");
    auto script = [&](const char* name, const std::string& body) {
        return bench_cb_write(name, "#include \"library_x.h\"\nint list[64];\n"
                                    "int one(int n) { return 1; }\n"
                                    "int move(int c, int r, int d) { return 1; }\n"
                                    "int main() { double n = 0; int k; FILE *f;\n" + body +
                                    "  f = fopen(\"" + result + "\", \"w\"); fprintf(f, \"%.0f\\n\", n);"
                                    " fclose(f); return 0; }\n");
    };
    bench::timing t{};
    bench_cb_data(500, rng);
    std::string trav = script("trav.c", "  for (k = 0; k < " + std::to_string(walks) +
                                            "; k++) n += travtree(\"up+\", \"one\", 0);\n");
    bench_cb_report("travtree \"up+\" callbacks, 500 taxa", bench_cb_time(trav, result, &t), t);
    std::string comb = script("comb.c", "  n = combine(list, \"one\", 26, 7);\n");
    bench_cb_report("combine calls (7 of 26)", bench_cb_time(comb, result, &t), t);
    bench_cb_data(100, rng);
    std::string spr = script("spr.c", "  n = swaptree(\"move\", 0, 0);\n");
    bench_cb_report("swaptree rearrangements, SPR (type 0), 100 taxa", bench_cb_time(spr, result, &t), t);
    std::string tbr = script("tbr.c", "  n = swaptree(\"move\", 0, 2);\n");
    bench_cb_report("swaptree rearrangements, TBR (type 2), 100 taxa", bench_cb_time(tbr, result, &t), t);
    for (const std::string& p : {trav, comb, spr, tbr, result}) std::remove(p.c_str());
    return 0;
}
