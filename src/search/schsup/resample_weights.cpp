// The weight generators of resampling (jackknifing, symmetric resampling, standard and
// Poisson bootstrap), which change the current character weights in place from the standard
// generator, and the saved weights with their restoration after every replicate and error.
#include "search/schsup/resample.h"
#include "consensus/consensus.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "macro/macro.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

int resample_method = 0;
void (*resample_weight_generator)(int) = sym_weights;
int sym_probability = 33;
int jak_probability = 36;
int resample_replications = 100;
int resample_summaries = 2;
int freq_cutoff = 50, gc_cutoff = 0;
int resample_savetrees = 0;
int sym_nozerowt = 0;
int boot_softening = 0;
int resample_probability = 33;
int last_unchanged_count = 0, last_changed_count = 0;
int32_t* saved_sample_weights = nullptr;
double* saved_landmark_weights = nullptr;
int32_t resample_tag = 0;

const int poisson_lim[6][5] = {{368, 736, 920, 982, 997}, {136, 407, 677, 858, 948},
                               {50, 200, 424, 648, 816},  {19, 92, 239, 434, 629},
                               {7, 41, 125, 266, 441},    {3, 18, 62, 152, 286}};

namespace {

// Under implied weighting a character of a set of ambiguous homology that the set keeps in
// place is never left without weight by the bootstraps and symmetric resampling.
bool keeps_some_weight(int c) {
    return dovodu && have_ambaln && antiambaln && antiambaln[3 * c] >= 0 &&
           antiambaln[3 * c + 1] == 0;
}

// Serial homologues are resampled together: each link takes one member's new weight.
void resample_serial_links() {
    if (have_serial_homologs) serial_link_fixup();
}

// Draw counts of the standard bootstrap, one per character (or landmark); kept between calls.
std::vector<int32_t> boot_draws;
std::vector<int32_t> boot_pool;

// Landmarks are resampled one by one (their configurations' characters left alone) unless the
// configurations are sampled whole.
bool individual_landmarks() { return actlandnc && !sample_configs && totlands && landuserwts; }

// A character the landmark branch leaves to the landmark weights.
bool left_to_landmarks(int c, bool landmarks) { return landmarks && charcodes[c].type == 16; }

// The draws of the standard bootstrap over a pool of n members: D = n plus the softening's
// extra share; returns the count of each pool position.
void boot_draw_counts(int n) {
    boot_draws.assign(static_cast<size_t>(n), 0);
    const int draws = n + static_cast<int>(((boot_softening * 10) / 100.0) * n);
    for (int d = 0; d < draws; ++d) ++boot_draws[static_cast<size_t>(std::rand() % n)];
}

// The factor of one Poisson draw: 0 to 5 times by the thresholds of the mean in force.
int poisson_factor(const int* lim) {
    const int r = std::rand() % 1000;
    return r < lim[0] ? 0 : r < lim[1] ? 1 : r < lim[2] ? 2 : r < lim[3] ? 3 : r < lim[4] ? 4 : 5;
}

}  // namespace

void jak_weights(int p) {
    last_unchanged_count = last_changed_count = 0;
    const bool landmarks = individual_landmarks();
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active || left_to_landmarks(c, landmarks)) continue;
        if (std::rand() % 100 < p) {
            cc.weight = 0;
            ++last_changed_count;
        } else {
            ++last_unchanged_count;
        }
    }
    if (landmarks)
        for (int g = 0; g < totlands; ++g)
            if (std::rand() % 100 < p) landuserwts[g] = 0;
}

void sym_weights(int p) {
    last_unchanged_count = last_changed_count = 0;
    const bool landmarks = individual_landmarks();
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.active || left_to_landmarks(c, landmarks)) continue;
        if (sym_nozerowt) cc.weight *= 2;
        if (std::rand() % 100 <= 100 - 2 * p) {
            ++last_unchanged_count;
            continue;
        }
        ++last_changed_count;
        if (std::rand() % 100 < 50)
            cc.weight *= 2;
        else if (sym_nozerowt)
            cc.weight /= 2;
        else if (!keeps_some_weight(c))
            cc.weight = 0;
    }
    // The landmark weights take the same two draws, uncounted.
    if (landmarks)
        for (int g = 0; g < totlands; ++g) {
            double& w = landuserwts[g];
            if (sym_nozerowt) w *= 2;
            if (std::rand() % 100 <= 100 - 2 * p) continue;
            if (std::rand() % 100 < 50)
                w *= 2;
            else
                w = sym_nozerowt ? w * 0.5 : 0;
        }
    resample_serial_links();
}

void boot_weights(int) {
    const bool landmarks = individual_landmarks();
    // The landmarks first: those of some weight, drawn among themselves.
    if (landmarks) {
        boot_pool.clear();
        for (int g = 0; g < totlands; ++g)
            if (landuserwts[g] > 0) boot_pool.push_back(g);
        const int n = static_cast<int>(boot_pool.size());
        if (n > 0) {
            boot_draw_counts(n);
            for (int i = 0; i < n; ++i) landuserwts[boot_pool[i]] *= boot_draws[i];
        }
    }
    boot_pool.clear();
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && !left_to_landmarks(c, landmarks)) boot_pool.push_back(c);
    const int n = static_cast<int>(boot_pool.size());
    if (n > 0) {
        boot_draw_counts(n);
        for (int i = 0; i < n; ++i) {
            const int c = boot_pool[i];
            const int32_t k = boot_draws[static_cast<size_t>(i)];
            if (k == 0 && keeps_some_weight(c)) continue;
            charcodes[c].weight *= static_cast<uint32_t>(k);
        }
    }
    resample_serial_links();
}

void poisson_weights(int) {
    const int row = boot_softening ? std::min(5, (boot_softening + 10) / 20) : 0;
    const int* lim = poisson_lim[row];
    const bool landmarks = individual_landmarks();
    for (int c = 0; c < nc; ++c) {
        if (left_to_landmarks(c, landmarks)) continue;
        char_code_rec& cc = charcodes[c];
        const int factor = poisson_factor(lim);
        if (factor == 0)
            cc.weight = keeps_some_weight(c) ? 1 : 0;
        else
            cc.weight *= static_cast<uint32_t>(factor);
    }
    if (landmarks)
        for (int g = 0; g < totlands; ++g) landuserwts[g] *= poisson_factor(lim);
    resample_serial_links();
}

// ---- Runs and their saved state -----------------------------------------------------------

namespace {

// Nested runs (a replicate text started with "allow" that resamples again) each hold their
// own lock; the outermost one owns resample_tag and what the error path restores.
constexpr int MAX_RESAMPLING_DEPTH = 8;
int32_t nested_resample_tags[MAX_RESAMPLING_DEPTH];
int resampling_depth = 0;
resampling_run outermost_run{};

}  // namespace

resampling_run begin_resampling_run() {
    if (resampling_depth >= MAX_RESAMPLING_DEPTH)
        error_printf("Cannot nest more than %i resampling runs", MAX_RESAMPLING_DEPTH);
    resampling_run run{};
    run.outermost = resampling_depth == 0;
    restore_char_weights();
    run.weights = ram_low_array<int32_t>(static_cast<uint64_t>(nc) + 1);
    for (int c = 0; c < nc; ++c) run.weights[c] = static_cast<int32_t>(charcodes[c].weight);
    run.land_weights = nullptr;
    if (individual_landmarks()) {
        run.land_weights = ram_low_array<double>(static_cast<uint64_t>(totlands) + 1);
        std::copy_n(landuserwts, totlands, run.land_weights);
    }
    run.suboptimal = suboptimal;
    run.relative_suboptimal = relative_suboptimal;
    run.ranseed = ranseed;
    run.warning = warning;
    run.silent = silent;
    run.jaking = jaking;
    run.macro_pos = domacros ? get_macro_read_pointer() : nullptr;
    run.collapse_consensuses = collapse_consensuses;
    run.breakable = breakable;
    run.kept_trees = nullptr;
    run.kept_count = 0;
    int32_t* tag = run.outermost ? &resample_tag : &nested_resample_tags[resampling_depth];
    ram_lock(tag);
    if (run.outermost) {
        saved_sample_weights = run.weights;
        saved_landmark_weights = run.land_weights;
        outermost_run = run;
    }
    ++resampling_depth;
    suboptimal = relative_suboptimal = 0;
    warning = 0;
    return run;
}

void keep_trees_for_run(resampling_run& run, int32_t* trees, int count) {
    run.kept_trees = trees;
    run.kept_count = count;
    if (run.outermost) {
        outermost_run.kept_trees = trees;
        outermost_run.kept_count = count;
    }
}

void put_back_run_weights(const resampling_run& run) {
    restore_char_weights();
    for (int c = 0; c < nc; ++c) charcodes[c].weight = static_cast<uint32_t>(run.weights[c]);
    if (run.land_weights) std::copy_n(run.land_weights, totlands, landuserwts);
}

void end_resampling_run(resampling_run& run) {
    put_back_run_weights(run);
    suboptimal = run.suboptimal;
    relative_suboptimal = run.relative_suboptimal;
    warning = run.warning;
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    --resampling_depth;
    if (run.outermost) {
        ram_unlock(&resample_tag);
        saved_sample_weights = nullptr;
        saved_landmark_weights = nullptr;
        outermost_run = resampling_run{};
    } else {
        ram_unlock(&nested_resample_tags[resampling_depth]);
    }
}

// The error path: an error inside a replicate leaves the weights of the replicate, the
// run's settings and (for the stability indices) an empty tree buffer. Error messages clear
// jaking before recovery comes here, so the run is known by its saved weights instead.
void restore_sample_weights() {
    if (!saved_sample_weights || resampling_depth == 0) return;
    const resampling_run& run = outermost_run;
    put_back_run_weights(run);
    if (run.kept_trees) {
        int n = run.kept_count < maxtrees ? run.kept_count : maxtrees;
        for (int t = 0; t < n; ++t)
            std::memcpy(mem_tree[t], run.kept_trees + static_cast<size_t>(t) * nodz,
                        sizeof(int32_t) * static_cast<size_t>(nodz));
        trees_in_mem = n;
    }
    suboptimal = run.suboptimal;
    relative_suboptimal = run.relative_suboptimal;
    ranseed = run.ranseed;
    forget_search_seed();
    warning = run.warning;
    collapse_consensuses = run.collapse_consensuses;
    breakable = run.breakable;
    jaking = 0;
    lmthreads_stop();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    ram_unlock(&resample_tag);
    for (int32_t& tag : nested_resample_tags) tag = 0;
    resampling_depth = 0;
    saved_sample_weights = nullptr;
    saved_landmark_weights = nullptr;
    outermost_run = resampling_run{};
}

}  // namespace zem
