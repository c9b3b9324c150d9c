// Times landmark scoring on real data: the 50 ape skulls of tests/data/lm_apes50.dat (8 points
// in 2-D) on the first tree of tests/oracle/landmark_apes50.tre. Reports the median and the
// mean CPU milliseconds of the data preparation (lm_prepare_data) under implied weighting,
// default minima included, and of one landmark score of the tree ("lmscore", that is every
// point optimized: grid passes, nested grids and Fermat refinement), with the default
// settings. Goals: at most 10 ms per score and 100 ms per preparation.
// Not a test: CI never runs it (target bench_landmarks, built only when asked for).
// Usage: bench_landmarks [matrix] [trees] [repetitions (21)]
#include "bench_support.h"
#include "landmarks/landmarks.h"
#include "weights/weights.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;

namespace {

struct lm_bench_figures {
    double median_wall, median_cpu, mean_cpu;
};

template <class F> lm_bench_figures lm_bench_time(int reps, F work) {
    std::vector<double> walls, cpus;
    for (int r = 0; r < reps; ++r) {
        const double c0 = bench::cpu_seconds(), w0 = bench::wall_seconds();
        work();
        walls.push_back(bench::wall_seconds() - w0);
        cpus.push_back(bench::cpu_seconds() - c0);
    }
    double sum = 0;
    for (double c : cpus) sum += c;
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2] * 1000, cpus[cpus.size() / 2] * 1000, sum / reps * 1000};
}

void lm_bench_report(const char* what, const lm_bench_figures& f, double goal) {
    std::printf("%-44s median %8.2f ms wall, %8.2f ms CPU; mean %8.2f ms CPU (goal: %.0f ms)\n",
                what, f.median_wall, f.median_cpu, f.mean_cpu, goal);
}

}  // namespace

int main(int argc, char** argv) {
    const char* matrix = argc > 1 ? argv[1] : "tests/data/lm_apes50.dat";
    const char* trees = argc > 2 ? argv[2] : "tests/oracle/landmark_apes50.tre";
    const int reps = argc > 3 ? std::atoi(argv[3]) : 21;
    if (!bench::start_with_matrix("bench_landmarks", matrix, 200)) return 1;
    if (!bench::run(std::string("proc [ ") + trees + ";") || trees_in_mem < 1) {
        std::fprintf(stderr, "bench_landmarks: cannot read the trees of %s\n", trees);
        return 1;
    }
    std::printf("%s: %d taxa, %d configuration(s), %d points; tree 0 of %s\n", matrix, nt, landnc,
                totlands, trees);

    // The preparation under implied weighting: records, grids, candidate distances, factors
    // and the default minima (largest three-taxon Steiner span of every point).
    if (!bench::run("vodu =;")) return 1;
    ram_unlock(&opttag);
    prepare_optimization();
    double minima = 0;
    for (int p = 0; p < totlands; ++p) minima += landlist[p].minimum;
    const lm_bench_figures prep = lm_bench_time(reps, [] {
        char* mark = ram_low_mark();
        lm_prepare_data();
        ram_release_low(mark);
    });
    ram_unlock(&opttag);
    if (!bench::run("vodu -;")) return 1;

    // One landmark score of the tree with the default settings.
    prepare_optimization();
    double score = 0;
    const lm_bench_figures one = lm_bench_time(reps, [&score] { score = lm_tree_score(0); });
    ram_unlock(&opttag);

    lm_bench_report("lm_prepare_data (implied weighting)", prep, 100);
    std::printf("  summed default minima %.6f\n", minima);
    lm_bench_report("one landmark score of the tree", one, 10);
    std::printf("  score %.6f (%.3f ms CPU per point)\n", score, one.median_cpu / totlands);
    return 0;
}
