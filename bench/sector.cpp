// Times the engine's services to sectors and fusing on the best tree "mult=replications 10
// hold 1" finds (seed 1) for the 500 taxa of the bundled matrix: the re-pack of a sector plus
// the restore of the whole data (pack_sector_data, save_packed_state 1) for sectors of 50, 100
// and 250 terminals, the nodes bordering random connected parts of the tree as sectors take
// them; prepare_fuse_steps against tree_score mode 1; and "chkmoves" on that tree. Median wall
// time and mean CPU time (getrusage, user plus system). Not a test: CI never runs it (target
// bench_sector, built only when asked for). Usage: bench_sector [matrix (examples/zilla.dat)]
#include "bench_support.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct timing {
    double median_wall_us, mean_cpu_us;
};

// The median wall time and mean CPU time of `reps` calls of f, with prepare() before each call
// untimed.
template <class P, class F> timing time_calls(int reps, P prepare, F f) {
    std::vector<double> wall;
    double cpu = 0;
    for (int i = 0; i < reps; ++i) {
        prepare();
        const double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
        f();
        wall.push_back((bench::wall_seconds() - w0) * 1e6);
        cpu += (bench::cpu_seconds() - c0) * 1e6;
    }
    std::nth_element(wall.begin(), wall.begin() + reps / 2, wall.end());
    return {wall[static_cast<size_t>(reps / 2)], cpu / reps};
}

// The nodes bordering a random connected part of the packed tree: below a random internal node
// r (not the root) with enough terminals, children replace a random internal border node until
// n - 1 border nodes hang below r; r's sister stands for the rest of the tree.
std::vector<int> random_sector(const int32_t* tree, int n, std::mt19937& rng) {
    std::vector<std::vector<int>> kids(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v)
        if (v != ntax) kids[static_cast<size_t>(tree[v])].push_back(v);
    std::vector<int> below(static_cast<size_t>(hinod), 1);
    std::vector<int> order{ntax};
    for (size_t i = 0; i < order.size(); ++i)
        for (int c : kids[static_cast<size_t>(order[i])])
            if (c >= ntax) order.push_back(c);
    for (size_t i = order.size(); i-- > 0;) {
        int sum = 0;
        for (int c : kids[static_cast<size_t>(order[i])]) sum += below[static_cast<size_t>(c)];
        below[static_cast<size_t>(order[i])] = sum;
    }
    std::vector<int> roots;
    for (int v = ntax + 1; v < hinod; ++v)
        if (below[static_cast<size_t>(v)] >= n - 1) roots.push_back(v);
    const int r = roots[rng() % roots.size()];
    std::vector<int> border = kids[static_cast<size_t>(r)];
    while (static_cast<int>(border.size()) < n - 1) {
        std::vector<size_t> open;
        for (size_t i = 0; i < border.size(); ++i)
            if (border[i] >= ntax) open.push_back(i);
        const size_t i = open[rng() % open.size()];
        const int v = border[i];
        border[i] = kids[static_cast<size_t>(v)][0];
        border.push_back(kids[static_cast<size_t>(v)][1]);
    }
    const std::vector<int>& up = kids[static_cast<size_t>(tree[r])];
    std::vector<int> nodes{up[0] == r ? up[1] : up[0]};
    nodes.insert(nodes.end(), border.begin(), border.end());
    return nodes;
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    if (!bench::start_with_matrix("bench_sector", matrix, 400)) return 1;
    const double m0 = bench::wall_seconds();
    // The command loop ends the search after each command; bench::run leaves that to us.
    const bool found = bench::run("rseed 1; mult=replications 10 hold 1;");
    end_search();
    if (!found || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_sector: \"mult\" failed\n");
        return 1;
    }
    std::printf("matrix %s: %d taxa, %d characters; best tree of \"mult=replications 10 hold "
                "1\" (%.1f s)\n",
                matrix, nt, nc, bench::wall_seconds() - m0);

    // "chkmoves" as a command, on the stored tree.
    const double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
    bench::run("chkmoves 0;");
    end_search();
    std::printf("chkmoves 0: %.3f s wall, %.3f s CPU\n", bench::wall_seconds() - w0, bench::cpu_seconds() - c0);

    // The data packed again with room for sectors, the tree in packed numbering and scored.
    if (ram_tag_holds_lock(&schtag)) ram_unlock(&schtag);
    ram_unlock(&opttag);
    mem_slack_for_sectors = 20;
    pack_data(0, 1);
    ram_lock(&schtag);
    std::vector<int32_t> tree(mem_tree[0], mem_tree[0] + nodz);
    pack_one_tree(tree.data());
    const double score = tree_score(tree.data(), 1);
    std::printf("packed: %d words per node; score %.0f; private sector buffer of %d terminals\n",
                char_cells, score, sectsch_priv_bufsize);

    std::mt19937 rng(1);
    for (int n : {50, 100, 250}) {
        std::vector<int> nodes;
        char* mark = nullptr;
        int repacked = 0;
        const timing t = time_calls(
            200,
            [&] {
                if (mark) ram_release_low(mark);
                tree_score(tree.data(), 1);
                nodes = random_sector(tree.data(), n, rng);
                for (int i = 0; i < n; ++i) sectonod[i] = nodes[static_cast<size_t>(i)];
                mark = ram_low_mark();
            },
            [&] {
                repacked += pack_sector_data(n);
                save_packed_state(1);
            });
        if (mark) ram_release_low(mark);
        std::printf("sector of %3d terminals: re-pack and restore %.3f ms (median wall), %.3f ms "
                    "CPU (mean), re-packed %d of 200\n",
                    n, t.median_wall_us / 1000, t.mean_cpu_us / 1000, repacked);
    }

    fuse_steps = fuse_steps_a;
    fuse_indsteps = fuse_indsteps_a;
    contfuse_steps = contfuse_steps_a;
    contfuse_indsteps = contfuse_indsteps_a;
    std::vector<int32_t> sizes(static_cast<size_t>(hinod));
    double fused = 0, plain = 0;
    const timing f = time_calls(
        5000, [] {}, [&] { fused = prepare_fuse_steps(tree.data(), 0, sizes.data()); });
    const timing s = time_calls(
        5000, [] {}, [&] { plain = tree_score(tree.data(), 1); });
    std::printf("prepare_fuse_steps: %.1f us (median wall), tree_score mode 1: %.1f us: %.2f "
                "times%s\n",
                f.median_wall_us, s.median_wall_us, f.median_wall_us / s.median_wall_us,
                fused == plain ? "" : "  (SCORES DIFFER)");
    return fused == plain ? 0 : 2;
}
