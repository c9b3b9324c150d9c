// Times the scores of one tree on the bundled 500-taxon matrix: full optimization on the
// unpacked data against the packed engine's tree_score (mode 1), the same random binary tree
// scored many times each in batches; prints the wall and the CPU microseconds (user + system)
// per score, each the median over the batches (the mean CPU beside), scores per CPU second, and
// the arena the packed data take. Then the insertion evaluators of the weighting scheme in force:
// every taxon joined to every branch of the tree (the random one, then a Wagner tree), bounded as a
// swapper bounds a clip (its cost at its own branch plus the acceptance tolerance) and without a
// bound; the median nanoseconds per evaluated insertion, and candidates per CPU second. Not a test:
// CI never runs it (target bench_score, built only when asked for). Usage: bench_score [matrix
// (examples/zilla.dat)] [newick file to write the tree to ("": none)]
//        [commands before the data are read] [commands after]: for instance "vodu =; vodu 10;"
//        for implied weighting, then "xvodu =; xvodu ] / 1:2:3;" for extended implied weighting
//        with a weighting set per codon position.
#include "bench_support.h"
#include "../tests/unit/random_tree.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "search/schsup/search_frame.h"
#include "search/wagner.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

// A random binary tree of all taxa (all active, taxon 0 the outgroup), as the tests draw it.
std::vector<int32_t> random_tree(unsigned seed) {
    std::mt19937 rng(seed);
    return test::random_binary_tree(rng);
}

// The time `reps` calls of f take, read in batches of `batch` calls on both clocks at once: the
// median over the batches of the wall microseconds per call and of the CPU microseconds per
// call (user + system), so that both figures are the same statistic of the same calls, and no
// clock is read inside a batch. A batch that a neighbour, an interrupt or a page fault slowed
// moves neither median; the mean CPU over all batches is kept beside them.
struct call_time {
    double wall_us;
    double cpu_us;
    double cpu_mean_us;
};
template <class F> call_time time_calls(int reps, F f, int batch = 100) {
    batch = std::max(1, std::min(batch, reps));
    const int batches = std::max(1, reps / batch);
    std::vector<double> wall(static_cast<size_t>(batches)), cpu(static_cast<size_t>(batches));
    double cpu_total = 0;
    for (int b = 0; b < batches; ++b) {
        const double w0 = bench::wall_seconds(), c0 = bench::cpu_seconds();
        for (int i = 0; i < batch; ++i) f();
        const double c = bench::cpu_seconds() - c0, w = bench::wall_seconds() - w0;
        wall[static_cast<size_t>(b)] = w * 1e6 / batch;
        cpu[static_cast<size_t>(b)] = c * 1e6 / batch;
        cpu_total += c;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(wall), median(cpu), cpu_total * 1e6 / (static_cast<double>(batches) * batch)};
}

void print_time(const char* what, const call_time& t, int reps, int batch) {
    std::printf(
        "%s %.1f us per tree (median of %d batches of %d), CPU %.1f us per tree (mean %.1f), "
        "%.0f trees per CPU second\n",
        what, t.wall_us, reps / batch, batch, t.cpu_us, t.cpu_mean_us,
        t.cpu_us > 0 ? 1e6 / t.cpu_us : 0.0);
}

// Nanoseconds per insertion of each taxon t of the scored packed tree at every branch but the
// root's: the packed evaluator in force, then the unpacked one when the packed one finished.
// With bounded, each taxon's evaluations are bounded by its cost at its own branch plus the
// tolerance of a swapper; the median wall and CPU times of `rounds` passes over all candidates.
struct insertion_time {
    double wall_ns;
    double cpu_ns;
};
insertion_time insertion_ns(bool bounded, int rounds, uint64_t* evaluated) {
    std::vector<double> own(static_cast<size_t>(ntax), EVAL_NO_BOUND);
    const double tolerance = dovodu ? 0.001 : 0.0;
    if (bounded)
        for (int t = 0; t < ntax; ++t) {
            eval_bound = EVAL_NO_BOUND;
            eval_cost = 0;
            clip_set_words = pem[t].set[0];
            branch_set_words = pem[sis[t]].set[3];
            ins_cost_fixed_fn();
            if (have_unpacked) unpacked_ins_cost_fixed_fn(t, sis[t], 0);
            own[static_cast<size_t>(t)] = eval_cost + tolerance;
        }
    uint64_t count = 0;
    const call_time t = time_calls(
        rounds,
        [&] {
            count = 0;
            for (int t = 0; t < ntax; ++t) {
                clip_set_words = pem[t].set[0];
                for (int d = 1; d < hinod; ++d) {
                    if (d == ntax) continue;
                    eval_bound = own[static_cast<size_t>(t)];
                    eval_cost = 0;
                    branch_set_words = pem[d].set[3];
                    ins_cost_fixed_fn();
                    if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(t, d, 0);
                    ++count;
                }
            }
        },
        1);
    *evaluated = count;
    const double n = static_cast<double>(count);
    return {t.wall_us * 1000 / n, t.cpu_us * 1000 / n};
}

void print_insertions(const char* what, const insertion_time& bounded,
                      const insertion_time& unbounded) {
    std::printf("%s %.1f ns bounded (CPU %.1f ns, %.1f million per CPU second), %.1f ns "
                "unbounded (CPU %.1f ns)\n",
                what, bounded.wall_ns, bounded.cpu_ns,
                bounded.cpu_ns > 0 ? 1000 / bounded.cpu_ns : 0, unbounded.wall_ns,
                unbounded.cpu_ns);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "examples/zilla.dat";
    const std::string read_under = argc > 3 ? argv[3] : "", then = argc > 4 ? argv[4] : "";
    if (!bench::start_with_matrix("bench_score", matrix, 200, read_under)) return 1;
    if (!then.empty() && !bench::run(then)) {
        std::fprintf(stderr, "bench_score: \"%s\" failed\n", then.c_str());
        return 1;
    }
    std::vector<int32_t> tree = random_tree(1);
    if (argc > 2 && *argv[2]) std::ofstream(argv[2]) << bench::newick_of(tree.data()) << "\n";

    prepare_optimization();
    double full = 0;
    const call_time full_t = time_calls(
        50, [&] { full = full_tree_score(tree.data()); }, 5);

    ram_unlock(&opttag);
    char* before = ram_low_mark();
    pack_data(0, 1);
    ram_lock(&schtag);
    const double packed_mb = (ram_low_mark() - before) / 1048576.0;
    std::vector<int32_t> p = tree;
    pack_one_tree(p.data());
    double packed = 0;
    const call_time packed_t = time_calls(5000, [&] { packed = tree_score(p.data(), 1); });
    // The down-pass kernel alone on the same tree, as the plain score runs it (the union rows
    // left as they were), without the tree's bookkeeping (its lists of children and nodes),
    // which tree_score has just left in place.
    const int nodes = make_nodlist(nodlist);
    int64_t kernel_steps = 0;
    const call_time kernel_t = time_calls(
        5000, [&] { kernel_steps = kernels_in_use.downpass_nodes(nodlist, nodes, false, false); },
        100);
    // The tree's lists alone (its children and its nodes in level order, as tree_score takes
    // them), on the same tree; then the packed score and the lists of 64 random trees in turn,
    // whose climbs and branches no predictor learns from one call to the next.
    const call_time lists_t = time_calls(5000, [&] {
        anc_to_lrs(p.data());
        level_order_nodes(nodlist);
    });
    std::vector<std::vector<int32_t>> trees;
    for (unsigned seed = 2; seed < 66; ++seed) {
        trees.push_back(random_tree(seed));
        pack_one_tree(trees.back().data());
    }
    size_t turn = 0;
    const call_time varying_t = time_calls(
        6400, [&] { tree_score(trees[turn++ % trees.size()].data(), 1); }, 64);
    const call_time varying_lists_t = time_calls(
        6400,
        [&] {
            anc_to_lrs(trees[turn++ % trees.size()].data());
            level_order_nodes(nodlist);
        },
        64);
    tree_score(p.data(), 1);
    // The insertions read the sets of the scored tree and its working form: the random tree,
    // then a Wagner tree (seed 1), whose joins are as close as a search's.
    tree_score(p.data(), 3);
    uint64_t evaluated = 0;
    const insertion_time bounded_t = insertion_ns(true, 9, &evaluated);
    const insertion_time unbounded_t = insertion_ns(false, 5, &evaluated);
    std::vector<int32_t> w(static_cast<size_t>(nodz) + 1, 0);
    wagner_tree(w.data(), 1);
    tree_score(w.data(), 3);
    const insertion_time wagner_bounded_t = insertion_ns(true, 9, &evaluated);
    const insertion_time wagner_unbounded_t = insertion_ns(false, 5, &evaluated);
    // Fits under implied weighting are summed in another order by each scorer.
    const bool same = dovodu ? std::fabs(full - packed) < 1e-6 : full == packed;

    std::printf("matrix %s: %d taxa, %d characters; %d packed words per node (%d 2-bit, %d "
                "4-bit, %d 8-bit); kernels %s\n",
                matrix, nt, nc, char_cells, nc2cells, nc4cells, nc8cells,
                kernel_level_names[kernel_level]);
    std::printf("packed data and search buffers: %.1f MB of the arena (arena in use %.1f MB)\n",
                packed_mb, ram_in_use() / 1048576.0);
    if (!read_under.empty() || !then.empty())
        std::printf("settings: %s %s\n", read_under.c_str(), then.c_str());
    std::printf(dovodu ? "score of the tree: full optimization %.6f, packed %.6f%s\n"
                       : "score of the tree: full optimization %.0f, packed %.0f%s\n",
                full, packed, same ? "" : "  (DIFFER)");
    print_time("full optimization (full_tree_score):", full_t, 50, 5);
    print_time("packed score (tree_score mode 1):   ", packed_t, 5000, 100);
    if (nc8 && packed_member() == kernels_in_use.downpass_node)
        print_time("  of which the down-pass kernel:  ", kernel_t, 5000, 100);
    print_time("  of which the tree's lists:      ", lists_t, 5000, 100);
    print_time("packed score of 64 trees in turn: ", varying_t, 6400, 64);
    print_time("  of which the tree's lists:      ", varying_lists_t, 6400, 64);
    std::printf("insertions (ins_cost_fixed_fn, then unpacked_ins_cost_fixed_fn), %llu "
                "candidates: median ns per insertion bounded as a swapper bounds a clip, and "
                "without a bound\n",
                static_cast<unsigned long long>(evaluated));
    print_insertions("  on the random tree:", bounded_t, unbounded_t);
    print_insertions("  on a Wagner tree:  ", wagner_bounded_t, wagner_unbounded_t);
    return same ? 0 : 2;
}
