// The ratchet: perturbation phases under randomly raised or zeroed character weights followed
// by TBR under the user's weights, with optional autoconstrained iterations and automatic
// fusing; its options, settings report and the command "ratchet". Also the pieces that tree
// drifting shares with it (seeds, storing, fusing). Weights are changed only here and always
// put back, also when an error ends the run.
#include "search/ratchet.h"
#include "data/data.h"
#include "data/minmax.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "search/fuse.h"
#include "search/mult.h"
#include "search/perturb.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/sectors.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zem {

int ratiters = 50;
int ratshift = 40;
int ratupfact = 4;
int ratdnfact = 4;
int ratequals = 1;
int ratgiveupperc = 99;
int rathard = 0;
double ratstop = 0;
int ratfusefreq = 0, ratfuserounds = 3, ratfusedump = 1;
int dotradrat = 0;
int perturb_last_row_forced = 0;

// ---- Shared by the ratchet and drifting ----------------------------------------------------

void iteration_seed(uint32_t* seeds, int k, int user_seed) {
    ranseed = static_cast<int>(seeds[k]);
    seed_random();
    uint32_t next = static_cast<uint32_t>(std::rand());
    next_replication_seed(seeds, k + 1, next);
    ranseed = user_seed;
}

double perturb_search_phase(int32_t* tree, const int32_t* before, bool constrained, int hard,
                            double best) {
    if (constrained) impose_consensus_constraint(tree, before);
    double score;
    if (doautowt && slquickrat && tree_score(tree, 1) == best)
        score = best;
    else
        score = tbr_swap(tree, 0, 0);
    if (hard) restore_tree_constraints();
    return score;
}

bool perturb_status_row(bool report, int k, double score) {
    if (!(report && xreport_status_reps && (k + 1) % xreport_status_reps == 0)) return false;
    search_report(score, 1);
    return true;
}

void note_iteration_score(double score, bool full_data) {
    if (full_data && !ss_recurse_level && !xmulting &&
        (overall_bestscore < 0 || score < overall_bestscore))
        overall_bestscore = score;
    search_report(score, 0);
}

void store_iteration_tree(const int32_t* tree, double score, double best, bool fusing,
                          int first) {
    if (!fusing && score > best + suboptimal) return;
    // A full buffer gives up its worst tree to a better one, so the best tree found is kept.
    if (trees_in_mem >= maxtrees)
        replace_worst_tree(tree, first);
    else
        store_swapped_tree(tree, trees_in_mem);
}

void autofuse_prepare(autofuse_run& run, int iterations) {
    if (run.first < 0 || !run.freq) return;
    const uint64_t n = static_cast<uint64_t>(run.freq) + static_cast<uint64_t>(run.rounds) +
                       static_cast<uint64_t>(std::max(0, trees_in_mem - run.first)) +
                       static_cast<uint64_t>(std::max(0, iterations));
    run.list = ram_low_array<int32_t*>(n + 1);
    run.list_size = static_cast<int>(n);
    run.scratch = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    run.spare = ram_low_array<int32_t>(static_cast<uint64_t>(hinod) *
                                       static_cast<uint64_t>(std::max(run.rounds, 1)));
    run.mark = trees_in_mem;
}

double autofuse_step(autofuse_run& run, double best, bool last) {
    run.fused = false;
    if (run.first < 0 || !run.freq || !run.list) return best;
    ++run.counter;
    if (run.counter < run.freq && !last) return best;
    if (trees_in_mem - run.mark < 3) {
        run.mark = trees_in_mem;
        return best;
    }
    // The stored trees, then free slots for the fused ones, never beyond maxtrees - rounds;
    // with the buffer (nearly) full, the run's spare trees stand in for the missing slots.
    int count = 0;
    const int listed = std::min(trees_in_mem, run.first + run.list_size - run.rounds);
    for (int t = run.first; t < listed; ++t) run.list[count++] = mem_tree[t];
    const int stored = count;
    for (int t = trees_in_mem; t < trees_in_mem + run.rounds && t < maxtrees - run.rounds; ++t)
        run.list[count++] = mem_tree[t];
    for (int k = 0; count < stored + run.rounds; ++k)
        run.list[count++] = run.spare + static_cast<size_t>(k) * static_cast<size_t>(hinod);
    count = stored;
    const double fused = fuse_trees(count, run.list, run.rounds, 0);
    run.fused = true;
    curalg = run.alg;
    if (fused < best) {
        note_iteration_score(fused, run.full_data);
        best = fused;
        keep_suboptimal_trees(run.first, best);
        // The fused trees of the best score, each through the working tree; a full buffer
        // gives up its worst tree to them.
        for (int i = stored; i < count; ++i) {
            copy_tree_vector(run.list[i], run.scratch);
            if (tree_score(run.scratch, 1) != best) continue;
            store_iteration_tree(run.scratch, best, best, true, run.first);
        }
    } else if (run.dump) {
        std::vector<double> scores(static_cast<size_t>(trees_in_mem));
        for (int t = run.first; t < trees_in_mem; ++t) scores[t] = treechk[t].score;
        const int before = trees_in_mem;
        const bool cut = suboptimal == 0;
        keep_suboptimal_trees(run.first, best);
        // Without suboptimal trees the buffer was cut at first: the trees of the best score
        // are stored again.
        for (int t = run.first; cut && t < before; ++t) {
            if (scores[t] != best) continue;
            copy_tree_vector(mem_tree[t], run.scratch);
            store_swapped_tree(run.scratch, trees_in_mem);
        }
    }
    run.counter = 0;
    run.mark = trees_in_mem;
    return best;
}

int read_count_option(const char* missing, int max, const char* too_many) {
    const int n = read_int_arg();
    if (n < 0) error_exit(missing);
    if (too_many && n > max) error_printf(too_many, n);
    return n;
}

int read_giveup_option() {
    return read_count_option("Give percentage of full swap to complete", 100,
                             "Percentage can't be %i (must be 0-100)");
}

double read_findscore_option() {
    const double s = read_float_arg();
    if (s < 0) error_exit("Give stopping score (0 = no stop)");
    return s;
}

void read_fusefreq_option(int& freq, int& rounds) {
    int n = read_int_arg();
    int c = peek_nonblank();
    if (n < 0 && c != 'x' && c != 'X')
        error_exit("Give frequency for auto-fusing (3-100, no fusing = 0 )");
    if (n >= 0) {
        if (n != 0 && (n < 3 || n > 100))
            error_exit("Give frequency for auto-fusing (3-100, no fusing = 0 )");
        freq = n;
    }
    if (c == 'x' || c == 'X') {
        read_nonblank();
        int r = read_int_arg();
        if (r < 1 || r > 100) error_exit("Give number of rounds for auto-fusing (1-100)");
        rounds = r;
    }
}

// ---- Weights ---------------------------------------------------------------------------------

namespace {

// Characters down-weighting leaves alone: under implied weighting, members of sets of
// ambiguous homology that the sets weight themselves.
bool ratchet_keeps_weight(int c) {
    if (!(have_ambaln && dovodu && antiambaln)) return false;
    return antiambaln[3 * c] >= 0 && antiambaln[3 * c + 1] == 0;
}

// Landmarks weighted one by one (their configurations' characters then left alone), unless
// the configurations are taken whole.
bool landmarks_weighted_apart() { return actlandnc && !sample_configs && totlands && landuserwts; }

void ratchet_down_weight() {
    const bool apart = landmarks_weighted_apart();
    for (int c = nc - 1; c >= 0; --c) {
        if (ratchet_keeps_weight(c) || (apart && charcodes[c].type == 16)) continue;
        if (std::rand() % 100 < ratdnfact) charcodes[c].weight = 0;
    }
    if (apart)
        for (int g = 0; g < totlands; ++g)
            if (std::rand() % 100 < ratdnfact) landuserwts[g] = 0;
}

void ratchet_up_weight() {
    const bool apart = landmarks_weighted_apart();
    for (int c = nc - 1; c >= 0; --c) {
        if (apart && charcodes[c].type == 16) continue;
        if (std::rand() % 100 < ratupfact) charcodes[c].weight *= 2;
    }
    if (have_serial_homologs) serial_link_fixup();
    if (apart)
        for (int g = 0; g < totlands; ++g)
            if (std::rand() % 100 < ratupfact) landuserwts[g] *= 4.0;
}

// What one ratchet run changed: the weights (in an array of its own, never resampling's) and
// the search lock, which it releases so that the data can be re-packed. Put back at the end
// and, through error recovery, when an error ends the run.
struct ratchet_run_state {
    uint32_t* weights = nullptr;  // the weights the run found, unscaled
    double* land_weights = nullptr;  // and the landmarks' own, when weighted one by one
    char* mark = nullptr;         // low end above the run's own arrays
    bool lock_released = false;
    bool active = false;
    bool own_constraint = false;  // the run took constraint arrays of its own (rathard)
    int user_seed = 0;
};
ratchet_run_state rat_run;

void ratchet_set_user_weights() {
    restore_char_weights();
    for (int c = 0; c < nc; ++c) charcodes[c].weight = rat_run.weights[c];
    if (rat_run.land_weights) std::copy_n(rat_run.land_weights, totlands, landuserwts);
}

// The data packed again with the weights now in the character records.
void ratchet_repack() {
    ram_release_low(rat_run.mark);
    pack_data(1, 1);
}

// Error recovery's part: the weights back, and the search lock taken again over whatever
// packing is in force so that end_search renumbers the stored trees and then releases it (the
// next search packs the data afresh).
void ratchet_recover() {
    if (!rat_run.active) return;
    rat_run.active = false;
    ratchet_set_user_weights();
    if (rat_run.own_constraint) release_consensus_constraint();
    perturbating = emulating_tradrat = 0;
    ranseed = rat_run.user_seed;
    if (rat_run.lock_released) {
        ram_lock(&schtag);
        out_of_new_ienumcom = 1;
        rat_run.lock_released = false;
    }
}

}  // namespace

void ratchet_reweight(int kind) {
    auto down = [] { ratchet_down_weight(); };
    auto up = [] { ratchet_up_weight(); };
    if (kind == 0) {
        if (ratequals) return;
        if (ratupfact)
            up();
        else if (ratdnfact)
            down();
        return;
    }
    if (!ratupfact) {
        if (ratdnfact) down();
        return;
    }
    if (kind == 1 && ratdnfact)
        down();
    else
        up();
}

// ---- The core --------------------------------------------------------------------------------

double ratchet_core(int32_t* tree, int, int first, int* iterations_done, int report) {
    double best = tree_score(tree, 1);
    if (!ratdnfact && !ratupfact && !ratequals)
        error_exit("Ratchet must do at least one of equals, up, or down --all three are off!");

    // Step aside from the search lock so that the data can be packed again; the run's own
    // arrays lie below the packings of its iterations.
    rat_run = ratchet_run_state{};
    rat_run.user_seed = ranseed;
    ram_unlock(&schtag);
    char* const base = ram_low_mark();
    rat_run.lock_released = true;
    rat_run.active = true;
    search_recover_hook = ratchet_recover;

    uint32_t* seeds = ram_low_array<uint32_t>(static_cast<uint64_t>(std::max(ratiters, 0)) + 2);
    int32_t* best_tree = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    int32_t* before = ram_low_array<int32_t>(static_cast<uint64_t>(hinod));
    restore_char_weights();
    rat_run.weights = ram_low_array<uint32_t>(static_cast<uint64_t>(nc) + 1);
    for (int c = 0; c < nc; ++c) rat_run.weights[c] = charcodes[c].weight;
    if (landmarks_weighted_apart()) {
        rat_run.land_weights = ram_low_array<double>(static_cast<uint64_t>(totlands) + 1);
        std::copy_n(landuserwts, totlands, rat_run.land_weights);
    }
    autofuse_run fusing{first, ratfusefreq, ratfuserounds, ratfusedump, ALG_RAT, true};
    autofuse_prepare(fusing, ratiters);
    const bool fuse = fusing.list != nullptr;

    seed_random();
    seeds[0] = static_cast<uint32_t>(std::rand());
    copy_tree_vector(tree, best_tree);
    // Only arrays of its own are put back or forgotten: a caller's stay as they were.
    rat_run.own_constraint = rathard != 0;
    if (rathard) alloc_consensus_constraint();
    rat_run.mark = ram_low_mark();

    curalg = ALG_RAT;
    if (report) search_report(-1.0, 0);
    const int cycles = ratupfact && ratdnfact && ratequals ? 3 : 2;
    int done = 0;
    bool forced_last = false;
    for (int k = 0; k < ratiters; ++k) {
        if (report) current_replication = k;
        iteration_seed(seeds, k, rat_run.user_seed);
        ratchet_set_user_weights();
        ratchet_reweight((ratequals ? 0 : 1) + k % cycles);
        ratchet_repack();
        const bool constrained = rathard && k % rathard != 0 && k != ratiters - 1;
        if (constrained)
            copy_tree_vector(tree, before);
        else if (rathard)
            restore_tree_constraints();

        // Perturbation under the changed weights.
        perturbating = 1;
        if (dotradrat) {
            emulating_tradrat = 1;
            tbr_swap(tree, 0, 0);
            emulating_tradrat = 0;
        } else {
            swap_perturb(tree, 0, ratshift, ratgiveupperc);
        }
        perturbating = 0;

        ratchet_set_user_weights();
        ratchet_repack();
        if (userstop) break;

        double score = perturb_search_phase(tree, before, constrained, rathard, best);
        ++done;

        if (score <= best) {
            note_iteration_score(score, true);
            if (first < 0 || fuse) {
                copy_tree_vector(tree, best_tree);
                best = score;
            } else {
                if (score < best) keep_suboptimal_trees(first, score);
                best = score;
            }
        }
        if (first >= 0) store_iteration_tree(tree, score, best, fuse, first);
        // An iteration that fused ends with the fusing's score; one that did not, with its
        // own, even when an earlier tree (the starting one too) is better.
        if (fuse) {
            best = autofuse_step(fusing, best, k == ratiters - 1);
            if (fusing.fused) score = std::min(score, best);
        }
        forced_last = perturb_status_row(report, k, score);
        if ((ratstop != 0 && score <= ratstop) || userstop) break;
    }

    // The user's weights and the search lock as the run found them.
    if (first < 0) copy_tree_vector(best_tree, tree);
    ratchet_set_user_weights();
    if (rathard) release_consensus_constraint();
    ranseed = rat_run.user_seed;
    ram_release_low(base);
    pack_data(1, 1);
    ram_lock(&schtag);
    rat_run.lock_released = false;
    search_recover_hook = nullptr;
    rat_run.active = false;
    if (iterations_done) *iterations_done = done;
    perturb_last_row_forced = report && forced_last;
    return best;
}

// ---- Options ---------------------------------------------------------------------------------

namespace {

// ORDER ratchet_options: a word selects the first option it begins.
enum ratchet_option {
    RAT_GIVEUP,
    RAT_NOGIVEUP,
    RAT_ITERATIONS,
    RAT_NOFUSEFREQ,
    RAT_FUSEFREQ,
    RAT_NOTRADRAT,
    RAT_TRADRAT,
    RAT_NODUMPFUSE,
    RAT_DUMPFUSE,
    RAT_FINDSCORE,
    RAT_NOFINDSCORE,
    RAT_EQUALS,
    RAT_NOEQUALS,
    RAT_NUMSUBS,
    RAT_UPFACTOR,
    RAT_DOWNFACTOR,
    RAT_NOAUTOCONST,
    RAT_AUTOCONST,
    NUM_RATCHET_OPTIONS
};
const char* const ratchet_option_names[] = {
    "giveup",    "nogiveup",    "iterations", "nofusefreq", "fusefreq",   "notradrat",
    "tradrat",   "nodumpfuse",  "dumpfuse",   "findscore",  "nofindscore", "equals",
    "noequals",  "numsubs",     "upfactor",   "downfactor", "noautoconst", "autoconst"};
static_assert(sizeof ratchet_option_names / sizeof ratchet_option_names[0] ==
                  NUM_RATCHET_OPTIONS,
              "ORDER ratchet_options");


void apply_ratchet_option(int option) {
    switch (option) {
    case RAT_GIVEUP:
        ratgiveupperc = read_giveup_option();
        return;
    case RAT_NOGIVEUP:
        ratgiveupperc = 0;
        return;
    case RAT_ITERATIONS:
        ratiters = read_count_option("Give number of rat iterations", 100000,
                                     "Can't do %i ratchet iterations (max=100000)");
        return;
    case RAT_NOFUSEFREQ:
        ratfusefreq = 0;
        return;
    case RAT_FUSEFREQ:
        read_fusefreq_option(ratfusefreq, ratfuserounds);
        return;
    case RAT_NOTRADRAT:
        dotradrat = 0;
        return;
    case RAT_TRADRAT:
        dotradrat = 1;
        ratequals = 0;
        return;
    case RAT_NODUMPFUSE:
        ratfusedump = 0;
        return;
    case RAT_DUMPFUSE:
        ratfusedump = 1;
        return;
    case RAT_FINDSCORE:
        ratstop = read_findscore_option();
        return;
    case RAT_NOFINDSCORE:
        ratstop = 0;
        return;
    case RAT_EQUALS:
        ratequals = 1;
        return;
    case RAT_NOEQUALS:
        ratequals = 0;
        return;
    case RAT_NUMSUBS:
        ratshift = read_count_option("Give number of ratchet substitutions", 1000000,
                                     "Can't do %i ratchet substitutions (max=1000000)");
        return;
    case RAT_UPFACTOR:
        ratupfact = read_count_option("Give ratchet up factor", 0, nullptr);
        return;
    case RAT_DOWNFACTOR:
        ratdnfact = read_count_option("Give ratchet down factor", 0, nullptr);
        return;
    case RAT_NOAUTOCONST:
        rathard = 0;
        return;
    case RAT_AUTOCONST:
        rathard = read_count_option("Give number of constrained ratchet cycles", 0, nullptr);
        return;
    }
}

}  // namespace

// Reads option words up to ";" through the table given; returns the number read. Unknown
// words end the command with the message's format and the word.
int read_search_options(const char* const* names, int count, void (*apply)(int),
                        const char* unknown) {
    int read = 0;
    for (;;) {
        const int c = peek_nonblank();
        if (c == ';') break;
        if ((std::isalpha(c) ? read_name() : read_word()) == 0) break;
        for (char* p = cmdname; *p; ++p) *p = static_cast<char>(std::tolower(*p));
        const size_t n = std::strlen(cmdname);
        int option = -1;
        for (int i = 0; i < count && option < 0; ++i)
            if (std::strncmp(cmdname, names[i], n) == 0) option = i;
        if (option < 0) error_printf(unknown, cmdname);
        apply(option);
        ++read;
    }
    return read;
}

int ratchet_options() {
    const int read = read_search_options(ratchet_option_names, NUM_RATCHET_OPTIONS,
                                         apply_ratchet_option,
                                         "Unidentified string in ratchet options: %s");
    if (!read) ratchet_settings_report();
    return read;
}

void ratchet_settings_report() {
    print_newline();
    print_strings("Ratchet settings:\n     * ");
    if (!dotradrat) {
        print_formatted("%i iterations\n     * ", ratiters);
        print_formatted("%i substitutions (no more than %i tree-rearrangements\n       "
                        "accepted in perturbation phase)\n     * ",
                        ratshift, ratshift);
    } else {
        print_strings("Doing traditional ratchet\n     * ");
    }
    print_strings("equally weighted cycle:", ratequals ? " yes\n     * " : " no\n     * ");
    print_formatted("Probability of up-weighting: %i\n     * ", ratupfact);
    print_formatted("Probability of down-weighting: %i\n     * ", ratdnfact);
    print_formatted("Autoconstrained cycles: %i", rathard);
    if (ratstop != 0) print_formatted("\n     * Stopping when score %s found", score_text(ratstop));
    if (ratgiveupperc && !dotradrat)
        print_formatted("\n     * Stopping when %i%% of perturbation phase completed",
                        ratgiveupperc);
    if (ratfusefreq)
        print_formatted("\n     * Doing %i rounds of fusing, every %i iterations", ratfuserounds,
                        ratfusefreq);
    print_newlines(2);
    no_time_report();
}

// ---- The command -----------------------------------------------------------------------------

// The run of "ratchet" and "drift" on the first stored tree, with the summary's first line.
// Returns the iterations run.
int run_perturbation_command(double (*core)(int32_t*, int, int, int*, int), int alg,
                             double& best) {
    require_trees();
    seed_random();
    current_replication = 0;
    overall_bestscore = -1.0;
    current_treenum = 0;
    xreports = report_status + xreport_status_trees + xreport_status_reps + xreport_status_time;
    curalg = alg;
    search_report(-1.0, 0);
    const int spare = std::rand();
    schgettree(mem_tree[0]);
    int iterations = 0;
    best = core(anx, spare, 0, &iterations, 1);
    return iterations;
}

// The end of "ratchet" and "drift": the final row, the check of the stored trees, the group
// and the summary after its first line.
void finish_perturbation_command(const char* group) {
    if (!perturb_last_row_forced) search_report(-1.0, 1);
    if (userstop) {
        print_newline();
        print_strings("Search was interrupted...");
        print_newline();
    }
    check_trees("resulting");
    auto_treegroup(0, trees_in_mem, group);
}

void print_perturbation_summary(const char* what, int iterations, int hard, double best) {
    print_formatted("%i %s completed", iterations, what);
    if (hard) print_strings(" (autoconstrained)");
    print_strings(".");
    print_newline();
    report_rearrangs();
    note_constraints_enforced();
    print_formatted("Saved %i trees of score %s", trees_in_mem, score_text(best));
    if (suboptimal != 0) print_formatted("-%s", score_text(best + suboptimal));
    print_strings(".");
    print_newline();
}

// Reads "[N] [= options | : options] ;" of "ratchet" and "drift"; true when the command runs.
bool perturbation_command_form(const char* name, int& iterations, int (*options)()) {
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        iterations = read_int_arg();
        c = peek_nonblank();
    }
    if (c != ':' && c != ';' && c != '=') error_printf("Wrong argument for %s: %c", name, c);
    if (c == ';') return true;
    read_nonblank();
    const int read = options();
    if (c == ':' || read == 0) {
        no_time_report();
        return false;
    }
    return true;
}

// ratchet [N] [= options | : options] ;
void cmd_ratchet() {
    if (!perturbation_command_form("ratchet", ratiters, ratchet_options)) return;
    double best = 0;
    const int iterations = run_perturbation_command(ratchet_core, ALG_RAT, best);
    finish_perturbation_command("ratchet");
    print_perturbation_summary("ratchet iterations", iterations, rathard, best);
}

}  // namespace zem
