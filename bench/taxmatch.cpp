// Times the label-switching search: "shpcomp" on two random 200-taxon trees, and the heuristic
// taxon matching "matchtax !" (50 replicates) on two 100-taxon trees that share 90 taxa, each
// with 10 of its own (the second tree is the first with its 10 taxa renamed in shuffled order
// and five random pairs of labels switched by "shpcomp 1 * 5"). Search settings are the
// defaults, seed 1; prints wall and CPU seconds. Not a test: CI never runs it (target bench_taxmatch, built only when asked for).
// Usage: bench_taxmatch [scratch folder (.)]
#include "bench_support.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::mt19937 bench_rng(20261214);

// A random rooted binary tree on names (the first a child of the root), parenthetical.
std::string random_newick(const std::vector<std::string>& names) {
    std::vector<std::string> parts(names.begin() + 1, names.end());
    while (parts.size() > 1) {
        size_t i = bench_rng() % parts.size();
        std::string a = parts[i];
        parts.erase(parts.begin() + static_cast<long>(i));
        size_t j = bench_rng() % parts.size();
        parts[j] = "(" + a + " " + parts[j] + ")";
    }
    return "(" + names[0] + " " + parts[0] + ")";
}

void write_data(const std::string& path, const std::vector<std::string>& names,
                const std::vector<std::string>& trees) {
    std::ofstream f(path);
    f << "xread\n1 " << names.size() << "\n";
    for (size_t i = 0; i < names.size(); ++i) f << names[i] << " " << (i % 2) << "\n";
    f << ";\ntread\n";
    for (size_t i = 0; i < trees.size(); ++i) f << trees[i] << (i + 1 < trees.size() ? " *\n" : ";\n");
    f << "proc/;\n";
}

bool timed(const char* what, const std::string& command) {
    double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
    bool ok = bench::run(command);
    std::printf("%-58s %8.3f s wall, %8.3f s CPU%s\n", what, bench::wall_seconds() - w0,
                bench::cpu_seconds() - c0, ok ? "" : "  (FAILED)");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    std::vector<std::string> shape_names;
    for (int i = 0; i < 200; ++i) shape_names.push_back("T" + std::to_string(i));
    write_data(dir + "/shapes.tnt", shape_names,
               {random_newick(shape_names), random_newick(shape_names)});

    // Matching: 90 shared taxa and U1..U10 that become X1..X10 and, shuffled, Y1..Y10.
    std::vector<std::string> base;
    for (int i = 0; i < 90; ++i) base.push_back("T" + std::to_string(i));
    for (int i = 1; i <= 10; ++i) base.push_back("U" + std::to_string(i));
    std::string tree = random_newick(base);
    std::vector<int> perm{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::shuffle(perm.begin(), perm.end(), bench_rng);
    auto rename = [&](std::string t, bool second) {
        for (int i = 10; i >= 1; --i) {
            std::string from = "U" + std::to_string(i);
            std::string to = second ? "Y" + std::to_string(perm[static_cast<size_t>(i - 1)])
                                    : "X" + std::to_string(i);
            for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + 1)) {
                size_t end = at + from.size();
                if (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) continue;
                t.replace(at, from.size(), to);
            }
        }
        return t;
    };
    std::string first = rename(tree, false), second = rename(tree, true);
    std::vector<std::string> names(base.begin(), base.begin() + 90);
    for (int i = 1; i <= 10; ++i) names.push_back("X" + std::to_string(i));
    for (int i = 1; i <= 10; ++i) names.push_back("Y" + std::to_string(i));
    write_data(dir + "/match.tnt", names, {first, second});

    if (!bench::start_with_matrix("bench_taxmatch", (dir + "/shapes.tnt").c_str(), 200)) return 1;
    bool ok = timed("shpcomp 0 1 (200 taxa, 4 starts, 30 cycles, 5 rounds)", "rseed 1; shpcomp 0 1;");
    if (!bench::run("proc " + dir + "/match.tnt; rseed 1;")) return 1;
    bench::run("shpcomp 1 * 5;");
    ok = timed("matchtax ! & 0 1 (100 taxa, 10 own per tree, 50 replicates)",
               "matchtax ! & 0 1;") && ok;
    return ok ? 0 : 2;
}
